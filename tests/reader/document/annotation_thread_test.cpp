/*
 * Builds reply threads from hand-made annotations and compares the resulting trees with short
 * strings. ThreadPage owns the annotations and lists them in the order they were added,
 * TAnnotationThread::Build takes the clicked one and that list, and Shape writes the tree out from
 * its root. The nodes point at the page's own annotations, so each test keeps its ThreadPage alive
 * for as long as it uses the thread.
 */
#include "reader/document/annotation.h"
#include "reader/document/annotation_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kstv;

// A page's annotations made by hand: markup annotations with the fields a
// thread reads.
class ThreadPage {
public:
    // RepliesTo is the object number of the annotation answered, and 0 makes a note that answers
    // nothing. The number need not belong to an annotation of the page, which lets tests make
    // orphans, forward references and cycles.
    TAnnotation& Add(std::int32_t ObjNum, std::u16string Author, std::int32_t RepliesTo = 0,
                     std::u16string Created = {}, std::int32_t Kind = POWERDOC_ANNOT_TEXT)
    {
        auto Annotation = std::make_unique<TAnnotation>();
        Annotation->ObjNum = ObjNum;
        Annotation->Kind = Kind;
        TMarkupDetail Detail;
        Detail.Values.kind = Kind;
        Detail.Values.irtObjNum = RepliesTo;
        Detail.T = std::move(Author);
        Detail.CreationDateText = std::move(Created);
        Annotation->AssignMarkup(std::move(Detail));
        Annotations_.push_back(std::move(Annotation));
        return *Annotations_.back();
    }
    TAnnotation& AddState(std::int32_t ObjNum, std::int32_t RepliesTo, std::u16string Model, std::u16string State,
                          std::u16string Created)
    {
        TAnnotation& Annotation = Add(ObjNum, u"Reviewer", RepliesTo, std::move(Created));
        // The state goes in after Add, which has already given the annotation its Detail; without
        // one these lines would dereference null.
        Annotation.Detail->StateModel = std::move(Model);
        Annotation.Detail->State = std::move(State);
        return Annotation;
    }
    std::vector<const TAnnotation*> All() const
    {
        std::vector<const TAnnotation*> List;
        for (const auto& Annotation : Annotations_) {
            List.push_back(Annotation.get());
        }
        return List;
    }

private:
    // Held by pointer so that the references Add returned stay valid when the vector grows.
    std::vector<std::unique_ptr<TAnnotation>> Annotations_;
};

// The tree as text: each node's label, its children in brackets.
std::string Shape(const TAnnotationThreadNode* Node)
{
    std::string Text;
    for (char16_t C : Node->Label()) {
        // Narrowing is enough here because the labels the tests compare are plain ASCII.
        Text += static_cast<char>(C);
    }
    if (!Node->Children.empty()) {
        Text += "[";
        for (std::size_t I = 0; I < Node->Children.size(); ++I) {
            // Calls itself once per level, so it suits small trees only; the test with the very
            // long chain counts nodes instead.
            Text += (I ? " " : "") + Shape(Node->Children[I].get());
        }
        Text += "]";
    }
    return Text;
}

TEST(AnnotationThreadTest, RepliesSortByDateUnderTheNoteWhicheverEntryWasClicked)
{
    ThreadPage Page;
    Page.Add(10, u"Note", 0, u"D:20240301080000");
    TAnnotation& Late = Page.Add(11, u"Ten", 10, u"D:20240301100000");
    Page.Add(12, u"Nine", 10, u"D:20240301090000");
    TAnnotation& Deep = Page.Add(13, u"Child", 11, u"D:20240301110000");
    Page.Add(14, u"", 0, {}); // another thread of the page: left out
    // It names the note as its parent, but a link is no markup annotation and gets no node.
    Page.Add(15, u"Link", 10, {}, POWERDOC_ANNOT_LINK);
    // A highlight can be a reply too. Its date is earlier than the note's own, which only puts it
    // first among the replies.
    Page.Add(16, u"Mark", 10, u"D:20240301070000", POWERDOC_ANNOT_HIGHLIGHT);

    for (const TAnnotation* Clicked : {&Late, &Deep}) {
        auto Thread = TAnnotationThread::Build(Clicked, Page.All());
        ASSERT_TRUE(Thread);
        // From 13 the climb goes over 11 to 10, from 11 straight to 10, so both clicks give the
        // same tree. Its five nodes are 10, 11, 12, 13 and 16.
        EXPECT_EQ(Shape(Thread->Root()), "Note[Mark Nine Ten[Child]]");
        ASSERT_NE(Thread->ClickedNode(), nullptr);
        EXPECT_EQ(Thread->ClickedNode()->Annotation, Clicked);
        EXPECT_EQ(Thread->Nodes().size(), 5u);
    }
    EXPECT_FALSE(TAnnotationThread::Build(nullptr, Page.All()));
}

TEST(AnnotationThreadTest, MissingDatesSortFirstAndEqualDatesKeepPageOrder)
{
    ThreadPage Page;
    TAnnotation& Note = Page.Add(1, u"Note");
    Page.Add(2, u"B", 1, u"D:20240301090000");
    Page.Add(3, u"A", 1, u"D:20240301090000");
    Page.Add(4, u"Undated", 1, u"not a date");
    Page.Add(5, u"C", 1, u"D:20230301090000");
    auto Thread = TAnnotationThread::Build(&Note, Page.All());
    ASSERT_TRUE(Thread);
    // Text that is no date counts as missing, so Undated comes before even the 2023 reply. B and A
    // share a date and stay in the order they were added, not in that of their names.
    EXPECT_EQ(Shape(Thread->Root()), "Note[Undated C B A]");
}

TEST(AnnotationThreadTest, ReplyCyclesEndAndPlaceEveryAnnotationOnce)
{
    // Two replies to each other, and a longer circle with a reply hanging on it.
    ThreadPage Page;
    TAnnotation& A = Page.Add(1, u"A", 2);
    Page.Add(2, u"B", 1);
    TAnnotation& C = Page.Add(3, u"C", 5);
    Page.Add(4, u"D", 3);
    Page.Add(5, u"E", 4);
    Page.Add(6, u"F", 4);
    TAnnotation& Self = Page.Add(7, u"Self", 7);

    auto Pair = TAnnotationThread::Build(&A, Page.All());
    ASSERT_TRUE(Pair);
    // The climb from the clicked entry stops before it would meet an annotation again: 1 goes to
    // 2, whose parent is 1, so 2 becomes the root.
    EXPECT_EQ(Shape(Pair->Root()), "B[A]");
    auto Circle = TAnnotationThread::Build(&C, Page.All());
    ASSERT_TRUE(Circle);
    // From 3 the climb goes to 5, then 4, whose parent 3 was already passed, so 4 is the root.
    // Below it hang 5 and 6, and 3 hangs under 5; 4 is not placed a second time under 3.
    EXPECT_EQ(Shape(Circle->Root()), "D[E[C] F]");
    auto Alone = TAnnotationThread::Build(&Self, Page.All());
    ASSERT_TRUE(Alone);
    EXPECT_EQ(Shape(Alone->Root()), "Self");
}

TEST(AnnotationThreadTest, AClickedReplyWhoseNoteIsMissingIsTheRoot)
{
    ThreadPage Page;
    // No annotation has number 99, so the climb ends at the clicked reply itself.
    TAnnotation& Orphan = Page.Add(5, u"Orphan", 99);
    Page.Add(6, u"Answer", 5);
    auto Thread = TAnnotationThread::Build(&Orphan, Page.All());
    ASSERT_TRUE(Thread);
    EXPECT_EQ(Shape(Thread->Root()), "Orphan[Answer]");
    EXPECT_EQ(Thread->ClickedNode(), Thread->Root());
}

TEST(AnnotationThreadTest, TheNewestStatusReplyOfEachModelWins)
{
    ThreadPage Page;
    TAnnotation& Note = Page.Add(1, u"Note", 0, u"D:20240301080000");
    Page.AddState(2, 1, u"Review", u"ACCEPTED", u"D:20240301090000");
    // Model and state names match whatever their case, and this reply is an hour newer than the
    // acceptance, so it decides the review state.
    Page.AddState(3, 1, u"review", u"ReJeCtEd", u"D:20240301100000");
    Page.AddState(4, 1, u"Marked", u"Marked", u"D:20240301093000");
    Page.Add(5, u"Reply", 1, u"D:20240301120000");
    // Down the first-child chain of a status reply: a later migration state.
    Page.AddState(6, 4, u"MigrationStatus", u"MigrationPending", u"D:20240301110000");
    Page.AddState(7, 6, u"MigrationStatus", u"MigrationConfirmed", u"D:20240301113000");
    // Status replies to an ordinary reply belong to that reply.
    Page.AddState(8, 5, u"Review", u"Completed", u"D:20240301130000");
    // The newest date of all, but a model that is not known changes none of the three states.
    Page.AddState(9, 1, u"Unknown", u"Whatever", u"D:20240301140000");

    auto Thread = TAnnotationThread::Build(&Note, Page.All());
    ASSERT_TRUE(Thread);
    const TAnnotationThreadNode* Root = Thread->Root();
    // Rejected comes from 3, the mark from 4 and Confirmed from 7, reached through 4 and 6. The
    // later Completed of 8 does not count here because it answers the ordinary reply 5.
    EXPECT_EQ(Root->States(), (TAnnotationStates{true, TReviewState::Rejected, TMigrationState::Confirmed}));

    const TAnnotationThreadNode* Reply = nullptr;
    const TAnnotationThreadNode* Accepted = nullptr;
    for (const TAnnotationThreadNode* Node : Thread->Nodes()) {
        if (Node->Annotation->ObjNum == 5) {
            Reply = Node;
        } else if (Node->Annotation->ObjNum == 2) {
            Accepted = Node;
        }
    }
    ASSERT_TRUE(Reply && Accepted);
    EXPECT_FALSE(Reply->IsStatusReply());
    EXPECT_EQ(Reply->States().Review, TReviewState::Completed);
    // A status reply shows its own state alone, and its entry is the note.
    EXPECT_TRUE(Accepted->IsStatusReply());
    EXPECT_EQ(Accepted->States(), (TAnnotationStates{false, TReviewState::Accepted, TMigrationState::None}));
    EXPECT_EQ(Accepted->Entry(), Root);
}

TEST(AnnotationThreadTest, NodesAreDrawnInTheirColourWithTheComplementaryText)
{
    ThreadPage Page;
    TAnnotation& Red = Page.Add(1, u"Red");
    Red.Detail->Values.hasColor = 1;
    // Colour parts run from 0 to 1, and green and blue stay 0, which gives 0xFF0000. The text
    // colour is each part's distance from 0xFF, here 0x00FFFF.
    Red.Detail->Values.colorR = 1;
    TAnnotation& Plain = Page.Add(2, u"Plain", 1);
    auto Thread = TAnnotationThread::Build(&Red, Page.All());
    ASSERT_TRUE(Thread);
    EXPECT_EQ(Thread->Root()->Background(), 0xFF0000u);
    EXPECT_EQ(Thread->Root()->Foreground(), 0x00FFFFu);
    ASSERT_EQ(Thread->Root()->Children.size(), 1u);
    EXPECT_EQ(Thread->Root()->Children[0]->Annotation, &Plain);
    // An annotation without a colour is drawn in yellow, with blue text by the same rule.
    EXPECT_EQ(Thread->Root()->Children[0]->Background(), 0xFFFF00u);
    EXPECT_EQ(Thread->Root()->Children[0]->Foreground(), 0x0000FFu);
}

TEST(AnnotationThreadTest, RemovingTakesTheSubtreeAndALongChainNeedsNoDeepStack)
{
    ThreadPage Page;
    TAnnotation& First = Page.Add(1, u"First");
    // Each annotation answers the one before, so the tree is as deep as the list is long.
    // Building, removing or freeing it with one nested call per level could overflow the stack.
    constexpr std::int32_t Length = 100000;
    for (std::int32_t I = 2; I <= Length; ++I) {
        Page.Add(I, u"R", I - 1);
    }
    auto Thread = TAnnotationThread::Build(&First, Page.All());
    ASSERT_TRUE(Thread);
    EXPECT_EQ(Thread->Nodes().size(), static_cast<std::size_t>(Length));
    // The root's only child carries the other 99999 nodes, and all of them must leave the node
    // list with it.
    Thread->Remove(Thread->Root()->Children[0].get());
    EXPECT_EQ(Thread->Nodes().size(), 1u);
    EXPECT_EQ(Thread->ClickedNode(), Thread->Root());
    Thread->Remove(Thread->Root());
    EXPECT_TRUE(Thread->Empty());
    // The clicked entry was the root, so removing it must also reset the clicked node rather than
    // leave it pointing at a freed one.
    EXPECT_EQ(Thread->ClickedNode(), nullptr);
}

} // namespace

/*
 * Links markup annotations into a reply tree and reduces status replies to review, migration and
 * marked states. Build indexes the candidates by object number, climbs from the clicked one to the
 * root, then places replies downward from there. Build, Nodes and Destroy keep their pending nodes
 * in a vector instead of recursing, so a deep reply chain uses heap and not call stack. Nodes are
 * allocated singly, so Parent and Clicked_ stay valid while sibling lists are sorted or the thread
 * is moved. Texts and dates are read from the annotations at each call; nothing is cached.
 */
#include "reader/document/annotation_thread.h"

#include "reader/document/annotation.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace kstv {

namespace {

constexpr std::uint32_t kYellow = 0xFFFF00;

// ASCII letters compared without case; the state names are ASCII.
bool SameName(std::u16string_view Text, std::u16string_view UpperName)
{
    if (Text.size() != UpperName.size()) {
        return false;
    }
    for (std::size_t I = 0; I < Text.size(); ++I) {
        // Folds Text alone, so UpperName must already be in upper case: "Marked" matches
        // u"MARKED", but not the other way round.
        char16_t C = Text[I];
        if (C >= u'a' && C <= u'z') {
            C = static_cast<char16_t>(C - u'a' + u'A');
        }
        if (C != UpperName[I]) {
            return false;
        }
    }
    return true;
}

// The node accessors go through here, so a node without an annotation or without detail gives
// empty results instead of a null dereference.
const TMarkupDetail* DetailOf(const TAnnotation* Annotation) { return Annotation ? Annotation->Detail.get() : nullptr; }

// 0 means no reply target, whether the detail is missing or its number is 0; Build relies on that.
std::int32_t RepliesTo(const TAnnotation* Annotation)
{
    const TMarkupDetail* Detail = DetailOf(Annotation);
    return Detail ? Detail->Values.irtObjNum : 0;
}

// Stricter than IsStatusReply, which asks for the state model alone. A reply with a model but an
// empty state is a status reply that contributes no state.
bool HasStateModelAndState(const TAnnotationThreadNode* Node)
{
    const TMarkupDetail* Detail = DetailOf(Node->Annotation);
    return Detail && !Detail->StateModel.empty() && !Detail->State.empty();
}

using DateKey = std::tuple<int, int, int, int, int, int, int>;

// An entry without a date before every dated one.
DateKey CreationKey(const TAnnotationThreadNode* Node)
{
    const std::optional<LocalDateTime> D = Node->CreationDate();
    // The leading 0 or 1 is compared before the date fields. Entries created within the same
    // second have equal keys.
    return D ? DateKey(1, D->Year, D->Month, D->Day, D->Hour, D->Minute, D->Second) : DateKey(0, 0, 0, 0, 0, 0, 0);
}

// Oldest first; equal dates keep their order.
template <typename Pointer>
void SortByCreationDate(std::vector<Pointer>& Nodes)
{
    // Keys are worked out once per node, so the dates are not parsed again at each comparison.
    std::vector<std::pair<DateKey, Pointer>> Keyed;
    Keyed.reserve(Nodes.size());
    for (auto& Node : Nodes) {
        // &*Node gives a raw pointer for both plain pointers and unique_ptr. The key must be taken
        // before the move below, which empties a unique_ptr.
        DateKey Key = CreationKey(&*Node);
        Keyed.emplace_back(Key, std::move(Node));
    }
    // Compares the keys alone; comparing whole pairs would let pointer values decide between equal
    // dates.
    std::stable_sort(Keyed.begin(), Keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (std::size_t I = 0; I < Keyed.size(); ++I) {
        Nodes[I] = std::move(Keyed[I].second);
    }
}

} // namespace

// Each call overwrites its own model's value, so the order of calls decides: ACCEPTED then
// REJECTED leaves Rejected, and a following NONE resets the review. Marked and Migration are not
// touched by that.
void TAnnotationStates::Apply(std::u16string_view StateModel, std::u16string_view State)
{
    if (SameName(StateModel, u"MARKED")) {
        if (SameName(State, u"MARKED")) {
            Marked = true;
        } else if (SameName(State, u"UNMARKED")) {
            Marked = false;
        }
    } else if (SameName(StateModel, u"REVIEW")) {
        static constexpr std::pair<std::u16string_view, TReviewState> kStates[] = {
            {u"ACCEPTED", TReviewState::Accepted},
            {u"REJECTED", TReviewState::Rejected},
            {u"CANCELLED", TReviewState::Cancelled},
            {u"COMPLETED", TReviewState::Completed},
            {u"NONE", TReviewState::None}};
        for (const auto& [Name, Value] : kStates) {
            if (SameName(State, Name)) {
                Review = Value;
            }
        }
    } else if (SameName(StateModel, u"MIGRATIONSTATUS")) {
        static constexpr std::pair<std::u16string_view, TMigrationState> kStates[] = {
            {u"MIGRATIONCONFIRMED", TMigrationState::Confirmed},
            {u"MIGRATIONPENDING", TMigrationState::Pending},
            {u"MIGRATIONNONE", TMigrationState::None}};
        for (const auto& [Name, Value] : kStates) {
            if (SameName(State, Name)) {
                Migration = Value;
            }
        }
    }
}

std::u16string TAnnotationThreadNode::Author() const
{
    const TMarkupDetail* Detail = DetailOf(Annotation);
    return Detail ? Detail->T : std::u16string();
}

std::u16string TAnnotationThreadNode::Label() const
{
    std::u16string Name = Author();
    return Name.empty() ? std::u16string(u"No Name") : Name;
}

std::u16string TAnnotationThreadNode::Subject() const
{
    const TMarkupDetail* Detail = DetailOf(Annotation);
    return Detail ? Detail->Subj : std::u16string();
}

std::u16string TAnnotationThreadNode::Contents() const
{
    const TMarkupDetail* Detail = DetailOf(Annotation);
    return Detail ? Detail->Contents : std::u16string();
}

std::optional<LocalDateTime> TAnnotationThreadNode::CreationDate() const
{
    const TMarkupDetail* Detail = DetailOf(Annotation);
    return Detail ? ParsePdfDate(Detail->CreationDateText) : std::nullopt;
}

std::optional<LocalDateTime> TAnnotationThreadNode::ModificationDate() const
{
    const TMarkupDetail* Detail = DetailOf(Annotation);
    return Detail ? ParsePdfDate(Detail->ModDateText) : std::nullopt;
}

bool TAnnotationThreadNode::IsStatusReply() const
{
    const TMarkupDetail* Detail = DetailOf(Annotation);
    return Detail && !Detail->StateModel.empty();
}

std::optional<std::uint32_t> TAnnotationThreadNode::Colour() const
{
    const TMarkupDetail* Detail = DetailOf(Annotation);
    if (!Detail || !Detail->Values.hasColor) {
        return std::nullopt;
    }
    auto Part = [](double Value) {
        // Written as a negation so that NaN also gives 0; converting NaN to an integer would be
        // undefined.
        if (!(Value > 0)) {
            return 0u;
        }
        // Truncates: 0.5 becomes 127, and 1 or more is held at 255 so that a part cannot spill
        // into its neighbour. Parts 1, 0.5 and 0 together give 0xFF7F00.
        return Value >= 1 ? 255u : static_cast<std::uint32_t>(Value * 255);
    };
    return Part(Detail->Values.colorR) << 16 | Part(Detail->Values.colorG) << 8 | Part(Detail->Values.colorB);
}

std::uint32_t TAnnotationThreadNode::Background() const { return Colour().value_or(kYellow); }

// No part exceeds 0xFF, so one subtraction inverts the three without a borrow between them: yellow
// 0xFFFF00 gives blue 0x0000FF.
std::uint32_t TAnnotationThreadNode::Foreground() const { return 0xFFFFFF - Background(); }

const TAnnotationThreadNode* TAnnotationThreadNode::Entry() const
{
    const TAnnotationThreadNode* Node = this;
    // The Parent test ends the climb at the top node, so the result is never null.
    while (Node->IsStatusReply() && Node->Parent) {
        Node = Node->Parent;
    }
    return Node;
}

TAnnotationStates TAnnotationThreadNode::States() const
{
    std::vector<const TAnnotationThreadNode*> Counted;
    if (HasStateModelAndState(this)) {
        Counted.push_back(this);
    }
    // A status reply reports just its own state; the replies below it are not consulted.
    if (!IsStatusReply()) {
        for (const auto& Child : Children) {
            // The chain of first children below each status reply; a chain
            // is a path down the tree, so it ends.
            for (const TAnnotationThreadNode* Node = Child.get(); Node;
                 Node = Node->Children.empty() ? nullptr : Node->Children.front().get()) {
                // Only the head of a chain can end it early. Further down, a node without model
                // and state is passed over and the walk goes on to its first child.
                if (HasStateModelAndState(Node)) {
                    Counted.push_back(Node);
                } else if (Node == Child.get()) {
                    break; // not a status reply: its chain does not count
                }
            }
        }
    }
    // Sorted across all chains together, because Apply lets the last call win. A rejection of 3
    // May and an acceptance of 5 May give Accepted wherever they hang in the tree, and an undated
    // reply yields to a dated one.
    SortByCreationDate(Counted);
    TAnnotationStates States;
    for (const TAnnotationThreadNode* Node : Counted) {
        // Not null here: just nodes that passed HasStateModelAndState were collected.
        const TMarkupDetail* Detail = DetailOf(Node->Annotation);
        States.Apply(Detail->StateModel, Detail->State);
    }
    return States;
}

// Clicked_ is a plain pointer that a default move would leave behind, so it is exchanged for null;
// the source must not point into a tree it no longer owns.
TAnnotationThread::TAnnotationThread(TAnnotationThread&& Other) noexcept
    : Root_(std::move(Other.Root_)), Clicked_(std::exchange(Other.Clicked_, nullptr))
{}

TAnnotationThread& TAnnotationThread::operator=(TAnnotationThread&& Other) noexcept
{
    if (this != &Other) {
        // The old tree goes through Destroy first, since assigning over Root_ would delete it
        // recursively.
        Destroy(std::move(Root_));
        Root_ = std::move(Other.Root_);
        Clicked_ = std::exchange(Other.Clicked_, nullptr);
    }
    return *this;
}

TAnnotationThread::~TAnnotationThread() { Destroy(std::move(Root_)); }

void TAnnotationThread::Destroy(std::unique_ptr<TAnnotationThreadNode> Node)
{
    std::vector<std::unique_ptr<TAnnotationThreadNode>> Pending;
    if (Node) {
        Pending.push_back(std::move(Node));
    }
    while (!Pending.empty()) {
        std::unique_ptr<TAnnotationThreadNode> Next = std::move(Pending.back());
        Pending.pop_back();
        // The children are moved out before Next is freed at the end of the pass, so each node
        // dies with empty child pointers and destructors do not nest.
        for (auto& Child : Next->Children) {
            Pending.push_back(std::move(Child));
        }
    }
}

bool TAnnotationThread::IsThreadKind(std::int32_t Kind)
{
    // The range test relies on the engine numbering the text markups from highlight to strike out
    // without other kinds between them.
    return Kind == POWERDOC_ANNOT_TEXT || (Kind >= POWERDOC_ANNOT_HIGHLIGHT && Kind <= POWERDOC_ANNOT_STRIKE_OUT);
}

std::optional<TAnnotationThread> TAnnotationThread::Build(const TAnnotation* Clicked,
                                                          const std::vector<const TAnnotation*>& PageAnnotations)
{
    if (!Clicked) {
        return std::nullopt;
    }
    // Clicked takes index 0 without the detail and kind tests, so there is always a starting
    // point; the loop skips its pointer to avoid entering it twice.
    std::vector<const TAnnotation*> Candidates{Clicked};
    for (const TAnnotation* Annotation : PageAnnotations) {
        if (Annotation && Annotation != Clicked && Annotation->Detail && IsThreadKind(Annotation->Kind)) {
            Candidates.push_back(Annotation);
        }
    }
    // Candidates by object number, and the replies to each object number,
    // both in candidate order.
    std::unordered_map<std::int32_t, std::vector<std::size_t>> ByObjNum;
    std::unordered_map<std::int32_t, std::vector<std::size_t>> RepliesByParent;
    for (std::size_t I = 0; I < Candidates.size(); ++I) {
        // Holds a list per number because a file may give several candidates the same object
        // number.
        ByObjNum[Candidates[I]->ObjNum].push_back(I);
        if (const std::int32_t Parent = RepliesTo(Candidates[I]); Parent != 0) {
            RepliesByParent[Parent].push_back(I);
        }
    }

    // The root: up the reply chain while the annotation replied to is
    // another candidate, not met before on the way.
    std::vector<bool> Met(Candidates.size(), false);
    std::size_t Root = 0;
    Met[Root] = true;
    for (;;) {
        const std::int32_t Parent = RepliesTo(Candidates[Root]);
        auto Found = Parent == 0 ? ByObjNum.end() : ByObjNum.find(Parent);
        if (Found == ByObjNum.end()) {
            break;
        }
        // Skips the annotation itself, so one that replies to itself ends the climb. If 10 is
        // clicked and replies to 12, which replies to 10, the climb reaches 12, finds 10 already
        // met and stops, leaving 12 as the root.
        auto Next = std::find_if(Found->second.begin(), Found->second.end(), [&](std::size_t I) { return I != Root; });
        if (Next == Found->second.end() || Met[*Next]) {
            break;
        }
        Root = *Next;
        Met[Root] = true;
    }

    TAnnotationThread Thread;
    Thread.Root_ = std::make_unique<TAnnotationThreadNode>();
    Thread.Root_->Annotation = Candidates[Root];
    // Each candidate is placed once, so a circle of replies cannot place
    // anything twice nor go on for ever.
    std::vector<bool> Placed(Candidates.size(), false);
    Placed[Root] = true;
    std::vector<TAnnotationThreadNode*> Pending{Thread.Root_.get()};
    while (!Pending.empty()) {
        TAnnotationThreadNode* Node = Pending.back();
        Pending.pop_back();
        if (Node->Annotation == Clicked) {
            Thread.Clicked_ = Node;
        }
        const std::int32_t ObjNum = Node->Annotation->ObjNum;
        if (auto Replies = ObjNum == 0 ? RepliesByParent.end() : RepliesByParent.find(ObjNum);
            Replies != RepliesByParent.end()) {
            // Where two candidates share an object number, the one visited first receives the
            // replies, as they are already placed when the second is reached.
            for (std::size_t I : Replies->second) {
                if (!Placed[I]) {
                    Placed[I] = true;
                    auto Child = std::make_unique<TAnnotationThreadNode>();
                    Child->Annotation = Candidates[I];
                    Child->Parent = Node;
                    Node->Children.push_back(std::move(Child));
                }
            }
        }
        // Must come before the children are pushed, since their order fixes the order of the
        // visits that follow.
        SortByCreationDate(Node->Children);
        // Pushed last to first, so the oldest child is on top of the stack and is handled next,
        // with its whole subtree before its siblings.
        for (auto It = Node->Children.rbegin(); It != Node->Children.rend(); ++It) {
            Pending.push_back(It->get());
        }
    }
    return Thread;
}

std::vector<TAnnotationThreadNode*> TAnnotationThread::Nodes() const
{
    std::vector<TAnnotationThreadNode*> Order;
    std::vector<TAnnotationThreadNode*> Pending;
    if (Root_) {
        Pending.push_back(Root_.get());
    }
    while (!Pending.empty()) {
        TAnnotationThreadNode* Node = Pending.back();
        Pending.pop_back();
        Order.push_back(Node);
        // Reversed for the same reason as in Build: a root with children A and B, where A has a
        // reply A1, comes out as root, A, A1, B.
        for (auto It = Node->Children.rbegin(); It != Node->Children.rend(); ++It) {
            Pending.push_back(It->get());
        }
    }
    return Order;
}

// Node must belong to this thread. Afterwards, pointers to it and to nodes below it, such as those
// from an earlier Nodes call, are dead.
void TAnnotationThread::Remove(TAnnotationThreadNode* Node)
{
    if (!Node) {
        return;
    }
    // Climbs from Clicked_ towards the root instead of searching Node's subtree, so the cost is
    // the depth of the clicked node.
    auto Contains = [&](const TAnnotationThreadNode* Sub) {
        for (const TAnnotationThreadNode* N = Clicked_; N; N = N->Parent) {
            if (N == Sub) {
                return true;
            }
        }
        return false;
    };
    // Has to run before anything is destroyed, because it reads Parent pointers along the way and
    // Clicked_ would otherwise dangle.
    if (Contains(Node)) {
        Clicked_ = nullptr;
    }
    if (Node == Root_.get()) {
        // The move leaves Root_ null, which is what makes Empty true.
        Destroy(std::move(Root_));
        return;
    }
    auto& Siblings = Node->Parent->Children;
    auto It = std::find_if(Siblings.begin(), Siblings.end(), [&](const auto& Child) { return Child.get() == Node; });
    if (It != Siblings.end()) {
        // Taken out of its slot first, so that erase drops an empty pointer and the subtree is
        // freed by Destroy without recursion.
        std::unique_ptr<TAnnotationThreadNode> Taken = std::move(*It);
        Siblings.erase(It);
        Destroy(std::move(Taken));
    }
}

} // namespace kstv

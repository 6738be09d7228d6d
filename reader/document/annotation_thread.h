// One annotation thread of a page, as the annotations editor shows it: a
// markup annotation, the replies to it ("IRT") and the status replies of
// other reviewers, as a tree sorted by creation date, and the review,
// migration and marked states that the status replies give an entry.
//
// The thread refers to the annotations it was built from (not owned); they
// must outlive it. Replies are matched by object number; a chain of replies
// that runs in a circle in a damaged or hostile file ends where it comes
// round again, and every annotation appears at most once in the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reader/document/pdf_date.h"

namespace kstv {

class TAnnotation;

enum class TReviewState { None, Accepted, Rejected, Cancelled, Completed };
enum class TMigrationState { None, Pending, Confirmed };

struct TAnnotationStates {
    bool Marked = false;
    TReviewState Review = TReviewState::None;
    TMigrationState Migration = TMigrationState::None;

    friend bool operator==(const TAnnotationStates&, const TAnnotationStates&) = default;

    // One status reply applied over the states so far: the state model and
    // the state compared in upper case; other models and states change nothing.
    void Apply(std::u16string_view StateModel, std::u16string_view State);
};

struct TAnnotationThreadNode {
    const TAnnotation* Annotation = nullptr;
    TAnnotationThreadNode* Parent = nullptr;
    std::vector<std::unique_ptr<TAnnotationThreadNode>> Children;

    // The author, "No Name" without one.
    std::u16string Label() const;
    std::u16string Author() const;
    std::u16string Subject() const;
    std::u16string Contents() const;
    // The creation and modification dates; nothing when absent or unreadable.
    std::optional<LocalDateTime> CreationDate() const;
    std::optional<LocalDateTime> ModificationDate() const;
    // A reply that carries a state model (drawn plainly, not bold).
    bool IsStatusReply() const;
    // The annotation's own colour as 0xRRGGBB, or nothing.
    std::optional<std::uint32_t> Colour() const;
    // The background of the node's label: its colour, yellow without one; and
    // the text colour, each part subtracted from 255.
    std::uint32_t Background() const;
    std::uint32_t Foreground() const;
    // The first node up from this one (this one included) that is not a
    // status reply; the top node when all are.
    const TAnnotationThreadNode* Entry() const;
    // The states of this entry: its own when it is a status reply, else those
    // its status replies (direct children, and down each one's chain of first
    // children) give it, the newest of each model winning.
    TAnnotationStates States() const;
};

class TAnnotationThread {
public:
    // The markup kinds a thread holds: the text note and the text markups.
    static bool IsThreadKind(std::int32_t Kind);

    TAnnotationThread() = default;
    TAnnotationThread(TAnnotationThread&& Other) noexcept;
    TAnnotationThread& operator=(TAnnotationThread&& Other) noexcept;
    // Takes the tree down node by node: a long reply chain does not recurse.
    ~TAnnotationThread();

    // Builds the thread of Clicked among the page's annotations (Clicked may
    // or may not be among them). The candidates are the annotations of the
    // thread kinds that have markup detail, Clicked first; the root is found
    // by following Clicked's reply chain while the annotation replied to is
    // among the candidates; candidates outside the root's thread are left
    // out. Each level is sorted by creation date, oldest first, an entry
    // without a date first, equal dates in page order. Nothing without a
    // clicked annotation.
    static std::optional<TAnnotationThread> Build(const TAnnotation* Clicked,
                                                  const std::vector<const TAnnotation*>& PageAnnotations);

    TAnnotationThreadNode* Root() const { return Root_.get(); }
    // Clicked's node.
    TAnnotationThreadNode* ClickedNode() const { return Clicked_; }
    // The nodes in display order (depth first, each level in its order).
    std::vector<TAnnotationThreadNode*> Nodes() const;
    // Removes Node and everything below it (the root empties the thread).
    void Remove(TAnnotationThreadNode* Node);
    bool Empty() const { return !Root_; }

private:
    static void Destroy(std::unique_ptr<TAnnotationThreadNode> Node);

    std::unique_ptr<TAnnotationThreadNode> Root_;
    TAnnotationThreadNode* Clicked_ = nullptr;
};

} // namespace kstv

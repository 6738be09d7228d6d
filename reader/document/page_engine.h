// The model's port to an engine document its pages are drawn or built from
// (TPageEngine): the render thread's and the build thread's documents
// implement it, and the model writes every change of its page layout
// (rotations, moves, deletions) through it, so that document and model never
// disagree on what a page number shows.
//
// Locks. Exclusively holds the engine document (its owner's engine lock) for
// the whole of Change: no page is drawn, built or saved from it meanwhile, so
// the model changes in the same step as the document. The engine's lock comes
// before the model's: Change may take the model's lock, and whoever calls
// Exclusively must not hold it. The writes take the proof that Change runs
// inside Exclusively.
#pragma once

#include <cstdint>
#include <functional>

namespace kstv {

class TPageEngine {
public:
    // Handed to Change by Exclusively only.
    class THeld {
        friend class TPageEngine;
        THeld() = default;
    };

    virtual ~TPageEngine() = default;

    virtual void Exclusively(const std::function<void(const THeld&)>& Change) = 0;
    // Sets the page's rotation: codes 0..3 are 0, 90, 180 and 270 degrees.
    virtual void WriteRotation(const THeld& Held, std::int32_t Page, std::int32_t Code) = 0;
    // Moves page From so that it becomes page To; true when the document took
    // it (also without a document: nothing is drawn from it).
    virtual bool WriteMove(const THeld& Held, std::int32_t From, std::int32_t To) = 0;
    // Deletes the page; true as for WriteMove.
    virtual bool WriteDeletion(const THeld& Held, std::int32_t Page) = 0;

protected:
    static THeld Held() { return {}; }
};

} // namespace kstv

#include "engine/readprogress.h"

namespace engine {
namespace {

thread_local ReadProgress* current = nullptr;

}  // namespace

ReadProgressScope::ReadProgressScope(ReadProgress& progress) : previous_(current)
{
    progress.notes.store(0, std::memory_order_relaxed);
    current = &progress;
}

ReadProgressScope::~ReadProgressScope()
{
    current->notes.store(0, std::memory_order_relaxed);
    current = previous_;
}

void countNoteRead()
{
    if (current)
        current->notes.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace engine

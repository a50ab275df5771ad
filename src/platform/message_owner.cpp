/*
 * Keeps a per-thread chain of owners: each MessageOwner saves the previous window and restores it
 * when destroyed.
 */
#include "platform/message_box.h"

namespace platform {
namespace {

thread_local void* owner = nullptr;

}  // namespace

MessageOwner::MessageOwner(void* window) : previous_(owner) { owner = window; }

MessageOwner::~MessageOwner() { owner = previous_; }

void* MessageOwner::Current() { return owner; }

}  // namespace platform

#include "engine/SoundEngine.h"

namespace {
RecursiveLock& fileAccessLock() {
    static RecursiveLock lock;
    return lock;
}
}  // namespace

void SoundEngine::lockFileAccess() { fileAccessLock().lock(); }
void SoundEngine::unlockFileAccess() { fileAccessLock().unlock(); }

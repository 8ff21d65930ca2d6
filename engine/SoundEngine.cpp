#include "engine/SoundEngine.h"

namespace {
RecursiveLock& fileAccessLock() {
    static RecursiveLock lock;
    return lock;
}
}  // namespace

void SoundEngine::lockFileAccess() { fileAccessLock().lock(); }
void SoundEngine::unlockFileAccess() { fileAccessLock().unlock(); }

void SoundEngine::startSoundIdent(int) {}
void SoundEngine::update() {}
void SoundEngine::applicationDidFinishLaunching() {}
void SoundEngine::applicationWillTerminate() {}
void SoundEngine::didReceiveMemoryWarning() {}

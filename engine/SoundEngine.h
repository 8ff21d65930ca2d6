#pragma once
#include "platform/Lock.h"
#include "platform/Object.h"

// Sound effects and music. For now only the file-access lock, which serializes
// saved-file operations with sound-file decoding.
class SoundEngine : public Object {
public:
    static void lockFileAccess();
    static void unlockFileAccess();

    // What the engine core calls (virtual so that tests can listen).
    virtual void startSoundIdent(int ident);
    virtual void update();
    virtual void applicationDidFinishLaunching();
    virtual void applicationWillTerminate();
    virtual void didReceiveMemoryWarning();
    // The mute counter: -1 when created, 0 = audible.
    int mute() const { return mute_; }
    virtual void setMute(int mute) { mute_ = mute; }

private:
    int mute_ = -1;
};

// Holds the file-access lock for one scope.
class FileAccessLock {
public:
    FileAccessLock() { SoundEngine::lockFileAccess(); }
    ~FileAccessLock() { SoundEngine::unlockFileAccess(); }
    FileAccessLock(const FileAccessLock&) = delete;
    FileAccessLock& operator=(const FileAccessLock&) = delete;
};

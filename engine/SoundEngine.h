#pragma once
#include "platform/Lock.h"
#include "platform/Object.h"

// Sound effects and music. For now only the file-access lock, which serializes
// saved-file operations with sound-file decoding.
class SoundEngine : public Object {
public:
    static void lockFileAccess();
    static void unlockFileAccess();
};

// Holds the file-access lock for one scope.
class FileAccessLock {
public:
    FileAccessLock() { SoundEngine::lockFileAccess(); }
    ~FileAccessLock() { SoundEngine::unlockFileAccess(); }
    FileAccessLock(const FileAccessLock&) = delete;
    FileAccessLock& operator=(const FileAccessLock&) = delete;
};

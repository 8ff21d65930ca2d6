#pragma once
// All sound output of the game: effects from a pool of 32 OpenAL sources with a
// cache of decoded sounds, one streamed music track chosen by identifier, the
// two main volumes, the mute counter, the audio session and the recursive lock
// that serializes saved-file access with sound-file decoding.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/AudioPlayer.h"
#include "platform/Lock.h"
#include "platform/Object.h"

class SoundEngine;

// One loaded sound, decoded once; every start of its name plays it.
class SoundPlayer : public Object {
public:
    // Creates and loads at once; a file that does not decode leaves a silent player.
    SoundPlayer(SoundEngine* engine, const std::string& name, float volumeReference);
    ~SoundPlayer() override;

    static std::optional<std::string> soundPath(std::string_view name);
    static bool soundExists(std::string_view name) { return soundPath(name).has_value(); }

    void startAndLoop(bool loop, float volume, bool volumeFade, float pitch);
    // A loop fades out; one-shots stop at once.
    void stop();
    void stop(bool now);
    bool isPlaying() const { return !arrayOfSource_.empty(); }
    size_t sourceCount() const { return arrayOfSource_.size(); }
    const std::vector<ALName>& arrayOfSource() const { return arrayOfSource_; }

    bool looping() const { return looping_; }
    float duration() const { return duration_; }
    float volume() const { return volume_; }
    float targetVolume() const { return targetVolume_; }
    float pitch() const { return pitch_; }
    float targetPitch() const { return targetPitch_; }
    float volumeReference() const { return volumeReference_; }
    bool hasSamples() const { return !data_.empty(); }
    ALName buffer() const { return buffer_; }

    // Sets the gain of every source again (after a main-volume change).
    void refreshVolume();
    void update(float dt);

    // Stops at once and hands buffer and samples to the engine's deletion stack.
    void giveUp();

private:
    void loadBuffer(const std::string& name);
    void initBuffer();
    ALName allocSource();
    void releaseSource(ALName source);
    void releaseAllSources();
    void startSound(ALName source);
    void stopSound(ALName source);
    void internRefreshGain(ALName source);

    SoundEngine* engine_;  // not retained: the engine owns its players
    ALName buffer_ = 0;
    std::vector<int16_t> data_;
    int channels_ = 0;
    int sampleRate_ = 0;
    bool looping_ = false;
    float duration_ = 0;
    float volumeReference_;
    float volume_ = 1.0f, targetVolume_ = 1.0f;
    float pitch_ = 1.0f, targetPitch_ = 1.0f;
    float fadeTime_ = 0, fadeTimePitch_ = 0;
    std::vector<ALName> arrayOfSource_;
};

// OpenAL here has no static-buffer extension: the samples are copied, and the
// caller keeps them until the buffer is deleted all the same.
void CallBufferDataStatic(ALName buffer, int channels, const int16_t* data, size_t bytes, int sampleRate);

class SoundEngine : public Object, public AudioPlayerDelegate {
public:
    static constexpr int kSourceCount = 32;
    static constexpr int kDeletionStackSize = 32;

    SoundEngine();
    ~SoundEngine() override;
    // The engine created last; null when none exists.
    static SoundEngine* getInstance();

    // ---- File-access lock (recursive; one for the process)
    static void lockFileAccess();
    static void unlockFileAccess();

    // ---- Effects by name
    void startSoundLoop(const std::string& name, bool loop, float volume, bool volumeFade, float pitch);
    void startSoundLoop(const std::string& name, bool loop, float volume, float pitch);
    void startSoundLoop(const std::string& name, bool loop);
    // Virtual, like the other calls tests listen to (the scene's ambience).
    virtual void startSoundVolumeLoop(const std::string& name, float volume, bool loop);
    void startSound(const std::string& name, float volume);
    void startSound(const std::string& name);
    // Plays once, then calls target's selector after the sound's duration +
    // 1 s of game time (1 s without a sound), whatever became of the sound.
    void startSound(const std::string& name, float volume, Object* target, SEL selector);
    void stopSoundNow(const std::string& name);
    virtual void stopSound(const std::string& name);
    // Virtual, as the scene change calls them.
    virtual void stopAllSoundNow();
    virtual void stopAllSoundLooping();
    bool isSoundPlaying(const std::string& name) const;
    bool isSoundLooping(const std::string& name) const;
    float soundTargetVolume(const std::string& name) const;
    virtual void loadSound(const std::string& name);

    // ---- Effects by sound identifier (1 to 7)
    virtual void startSoundIdent(int ident);
    void startSoundIdent(int ident, bool loop);
    void startSoundIdent(int ident, bool loop, float volume, float pitch);
    void stopSoundIdentNow(int ident);
    void stopSoundIdent(int ident);
    bool isSoundIdentPlaying(int ident) const;

    // ---- Music by identifier (1 to 7, 0 = silence); the calls the flow
    // controller makes are virtual, so that tests can listen to them.
    virtual void startMusic(int ident);
    virtual void stopMusicNow();
    // The pending identifier while a change is pending, else the loaded one (-1 none).
    int currentMusicIdent() const;
    bool isCurrentMusic(int ident) const { return currentMusicIdent() == ident; }
    virtual void musicChangeTrackVolume(float volume);
    float musicTrackVolume() const { return musicTrackVolume_; }
    virtual void resetAllCurrentTime();
    bool isMusicActive() const;
    AudioPlayer* musicPlayer() const { return musicPlayer_.get(); }
    int currentMusicPlayerIdent() const { return currentMusicPlayerIdent_; }

    // ---- Volumes and the mute counter (-1 at creation, 0 = audible)
    float mainVolumeSound() const { return mainVolumeSound_; }
    void setMainVolumeSound(float volume);
    float mainVolumeMusic() const { return mainVolumeMusic_; }
    void setMainVolumeMusic(float volume);
    int mute() const { return mute_; }
    virtual void setMute(int mute);

    // ---- Audio session
    void extAudioSessionActive(bool active);
    uint32_t audioSessionCategory() const;
    bool isSessionActive() const { return sessionActive_; }
    bool otherAudioIsPlaying() const { return otherAudioIsPlaying_; }
    static void audioSessionInterruptionListener(void* clientData, uint32_t state);

    // ---- Frame loop and application hooks
    // One frame with the engine's game-time step.
    virtual void update();
    // One frame with the given step.
    void step(float dt);
    virtual void applicationDidFinishLaunching();
    virtual void applicationWillTerminate();
    virtual void didReceiveMemoryWarning();
    void purgeSoundMemory();

    // ---- Audio player delegate
    void audioPlayerDidFinishPlaying(AudioPlayer* player, bool successfully) override;
    void audioPlayerDecodeErrorDidOccur(AudioPlayer* player, int error) override;

    // ---- Inner workings, open to tests
    SoundPlayer* getSound(const std::string& name) const;
    Ref<SoundPlayer> getOrLoadSound(const std::string& name, float volumeRef = 1.0f);
    ALName requestSource();
    void releaseSource(ALName source);
    void deleteBuffer(ALName buffer, std::vector<int16_t> data);
    const std::vector<ALName>& arrayOfFreeSource() const { return arrayOfFreeSource_; }
    const std::vector<ALName>& arrayOfUsedSource() const { return arrayOfUsedSource_; }
    int arrayOfBufferToBeDeletedCount() const { return static_cast<int>(arrayOfBufferToBeDeleted_.size()); }
    size_t cachedSoundCount() const { return dictOfSoundPlayer_.size(); }
    AudioDevice* openALDevice() const { return openALDevice_.get(); }
    std::optional<double> storedMusicTime(const std::string& name) const;

private:
    void initOpenAL();
    void teardownOpenAL();
    void deletionStep();
    void musicStep(float dt);
    void stopMusic();
    Ref<AudioPlayer> loadWithName(int ident, int type, bool loop);
    std::optional<std::string> soundPath(int ident, int type) const;
    std::optional<std::string> soundName(int ident, int type) const;
    void unloadMusicPlayer();
    void unloadMusicPlayerAndStoreCurrentTime();
    void audioSessionActive(bool active);
    void audioSessionRefresh();

    struct PendingDeletion {
        ALName buffer;
        std::vector<int16_t> data;
    };

    std::unique_ptr<AudioDevice> openALDevice_;
    std::vector<ALName> arrayOfFreeSource_, arrayOfUsedSource_;
    std::map<std::string, Ref<SoundPlayer>, std::less<>> dictOfSoundPlayer_;
    std::vector<PendingDeletion> arrayOfBufferToBeDeleted_;  // a stack, at most 32
    float mainVolumeSound_ = 1.0f;
    float mainVolumeMusic_ = 1.0f;
    int mute_ = -1;
    bool otherAudioIsPlaying_ = false;
    // The session-active and interrupted flags: one engine lives per run, so
    // they live with it.
    bool sessionActive_ = false;
    bool interrupted_ = false;

    Ref<AudioPlayer> musicPlayer_;
    int currentMusicPlayerIdent_ = -1;
    int nextMusicPlayerIdent_ = -1;
    float musicTrackVolume_ = 1.0f;
    float fadeOutTime_ = 0;
    std::map<std::string, double> dictOfMusicCurrentTime_;
    double savedMusicCurrentTime_ = 0;
    int savedMusicPlayerIdent_ = -1;
};

// Holds the file-access lock for one scope.
class FileAccessLock {
public:
    FileAccessLock() { SoundEngine::lockFileAccess(); }
    ~FileAccessLock() { SoundEngine::unlockFileAccess(); }
    FileAccessLock(const FileAccessLock&) = delete;
    FileAccessLock& operator=(const FileAccessLock&) = delete;
};

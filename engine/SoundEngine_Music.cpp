// Music, the main volumes, the mute counter, the audio session and the
// application hooks of the sound engine.
#include <algorithm>

#include "engine/SoundEngine.h"
#include "engine/SoundTables.h"
#include "platform/AudioSession.h"
#include "platform/Bundle.h"

namespace {
// Runs the one streamed music track from the frame step. startMusic only leaves a pending
// identifier; musicStep then fades the loaded track out, unloads it with its position stored by
// name, loads the pending one at volume 0 and fades it in. setMute takes the track away at once
// and later brings it back where it was, together with the audio session and the OpenAL context. A
// pending identifier of -1 means no change, 0 silence and above 0 a track.
constexpr int kTypeMusic = 1;
constexpr float kMusicStep = 0.1f;       // seconds of game time per volume step
constexpr float kMusicUpStep = 0.05f;    // a track fades in over 20 steps
constexpr float kMusicDownStep = 0.25f;  // and out over 4
}  // namespace

std::optional<std::string> SoundEngine::soundName(int ident, int type) const {
    if (type != kTypeMusic) return std::nullopt;
    return SoundTables::musicName(ident);
}

std::optional<std::string> SoundEngine::soundPath(int ident, int type) const {
    std::optional<std::string> name = soundName(ident, type);
    if (!name) return std::nullopt;
    Bundle bundle = Bundle::main();
    for (std::string_view ext : {"mp3", "caf", "wav"})
        if (auto path = bundle.pathForResource(*name, ext)) return path;
    return std::nullopt;
}

// Returns a player already running at volume 0, which musicStep then fades in, or null when there
// is no file or it does not play.
Ref<AudioPlayer> SoundEngine::loadWithName(int ident, int type, bool loop) {
    std::optional<std::string> path = ident >= 1 ? soundPath(ident, type) : std::nullopt;
    Ref<AudioPlayer> player = path ? AudioPlayer::create(*path) : nullptr;
    if (!player) {
        savedMusicCurrentTime_ = 0;
        return nullptr;
    }
    if (loop) player->setNumberOfLoops(-1);
    const double duration = player->duration();
    double start = 0;
    if (savedMusicCurrentTime_ > 0) {
        // Taken away by muting: back where it was, short of the very end.
        if (duration > 1.0) start = std::clamp(savedMusicCurrentTime_, 0.0, duration - 1.0);
    } else if (auto name = soundName(ident, type)) {
        auto it = dictOfMusicCurrentTime_.find(*name);
        // A track left near its end starts over: of 60 s, a stored 56 leaves 4 and resumes, while
        // 58 leaves 2 and begins at 0.
        if (it != dictOfMusicCurrentTime_.end() && duration - it->second > 3.0) start = it->second;
    }
    // The saved time serves one load only; otherwise the next track would start at this one's
    // position.
    savedMusicCurrentTime_ = 0;
    player->setCurrentTime(start);
    player->setVolume(0);
    player->setDelegate(this);
    if (!player->play()) {
        player->setDelegate(nullptr);
        return nullptr;
    }
    return player;
}

void SoundEngine::unloadMusicPlayer() {
    if (musicPlayer_) {
        // The delegate goes first, so that stopping cannot call back into the engine during the
        // unload.
        musicPlayer_->setDelegate(nullptr);
        musicPlayer_->stop();
        musicPlayer_.reset();
    }
    currentMusicPlayerIdent_ = -1;
    savedMusicCurrentTime_ = 0;
    savedMusicPlayerIdent_ = -1;
}

void SoundEngine::unloadMusicPlayerAndStoreCurrentTime() {
    if (musicPlayer_)
        if (auto name = soundName(currentMusicPlayerIdent_, kTypeMusic))
            dictOfMusicCurrentTime_[*name] = musicPlayer_->currentTime();
    unloadMusicPlayer();
}

std::optional<double> SoundEngine::storedMusicTime(const std::string& name) const {
    auto it = dictOfMusicCurrentTime_.find(name);
    if (it == dictOfMusicCurrentTime_.end()) return std::nullopt;
    return it->second;
}

// Only asks for silence; the fade and the unload happen in later calls of musicStep.
void SoundEngine::stopMusic() {
    nextMusicPlayerIdent_ = 0;
    fadeOutTime_ = 0;
}

// Ignored, not queued, while music is inactive. With track 2 loaded, asking for 5 makes 5 pending,
// and asking for 2 again before the fade ends withdraws it.
void SoundEngine::startMusic(int ident) {
    if (!isMusicActive()) return;
    stopMusic();
    // Asking for the loaded track cancels a pending change; it fades back up.
    nextMusicPlayerIdent_ = ident == currentMusicPlayerIdent_ ? -1 : ident;
    fadeOutTime_ = 0;
}

void SoundEngine::stopMusicNow() {
    if (musicPlayer_) {
        stopMusic();
        unloadMusicPlayerAndStoreCurrentTime();
    }
    // Drops a pending change as well, even when no track was loaded, so nothing starts on the next
    // frame.
    nextMusicPlayerIdent_ = -1;
}

int SoundEngine::currentMusicIdent() const {
    // During a fade from track 2 to track 5 this is already 5, and during a fade to silence it is
    // 0.
    return nextMusicPlayerIdent_ >= 0 ? nextMusicPlayerIdent_ : currentMusicPlayerIdent_;
}

void SoundEngine::musicChangeTrackVolume(float volume) { musicTrackVolume_ = std::clamp(volume, 0.0f, 1.0f); }

void SoundEngine::resetAllCurrentTime() { dictOfMusicCurrentTime_.clear(); }

bool SoundEngine::isMusicActive() const { return !otherAudioIsPlaying_ && mainVolumeMusic_ != 0; }

// The pending identifier stays set through the fade-out and the unload, so the call after the
// unload finds no player and loads the new track.
void SoundEngine::musicStep(float dt) {
    float target = musicTrackVolume_;
    bool leaving = false;
    if (nextMusicPlayerIdent_ >= 0) {
        if (musicPlayer_) {
            // The old track fades out first.
            leaving = true;
            target = 0;
        } else {
            if (nextMusicPlayerIdent_ > 0) {
                fadeOutTime_ = 0;
                if (Ref<AudioPlayer> p = loadWithName(nextMusicPlayerIdent_, kTypeMusic, true)) {
                    musicPlayer_ = p;
                    currentMusicPlayerIdent_ = nextMusicPlayerIdent_;
                }
            }
            nextMusicPlayerIdent_ = -1;  // used up, loaded or not
        }
    }
    if (!musicPlayer_) return;
    const float v = musicPlayer_->volume();
    if (v == target) {
        // A track that is already silent has nothing to fade and is unloaded without waiting for a
        // step.
        if (leaving) unloadMusicPlayerAndStoreCurrentTime();
        return;
    }
    fadeOutTime_ += dt;
    if (fadeOutTime_ < kMusicStep) return;
    fadeOutTime_ -= kMusicStep;
    if (target > v) {
        musicPlayer_->setVolume(std::min(v + kMusicUpStep, target));
    } else if (v - kMusicDownStep > target) {
        musicPlayer_->setVolume(v - kMusicDownStep);
    } else if (target > 0) {
        musicPlayer_->setVolume(target);
    } else if (leaving) {
        unloadMusicPlayerAndStoreCurrentTime();
    } else {
        musicPlayer_->setVolume(0);  // stays loaded and silent
    }
}

void SoundEngine::setMainVolumeMusic(float volume) {
    const bool before = isMusicActive();
    mainVolumeMusic_ = volume;
    // Acts only when music changes between active and inactive. Switching off stores the position
    // and drops the track; switching on loads nothing by itself, so startMusic has to be called
    // again.
    if (isMusicActive() != before) {
        stopMusicNow();
        audioSessionRefresh();
    }
}

// Only the steps between 0 and -1 have an effect. Deeper values just count, so after two mutes
// (-2) the first unmute gives -1 and stays silent, and the second brings sound back.
void SoundEngine::setMute(int value) {
    if (value == mute_) return;
    const int old = mute_;
    mute_ = value;
    if (old == 0 && value == -1) {
        // Sound goes away: the track is taken away and remembered.
        double time = 0;
        int ident = -1;
        if (musicPlayer_) {
            time = musicPlayer_->currentTime();
            ident = currentMusicPlayerIdent_;
        }
        unloadMusicPlayer();
        audioSessionActive(false);
        // Set after the unload, which clears both fields.
        savedMusicCurrentTime_ = time;
        savedMusicPlayerIdent_ = ident;
    } else if (old == -1 && value == 0) {
        // Session and context come back before the track starts to play.
        audioSessionActive(true);
        if (isMusicActive() && savedMusicPlayerIdent_ != -1) {
            const int ident = savedMusicPlayerIdent_;
            if (Ref<AudioPlayer> p = loadWithName(ident, kTypeMusic, true)) {
                musicPlayer_ = p;
                currentMusicPlayerIdent_ = ident;
            }
        }
        savedMusicCurrentTime_ = 0;
        savedMusicPlayerIdent_ = -1;
    }
}

// ---- Audio session

uint32_t SoundEngine::audioSessionCategory() const {
    return isMusicActive() ? AudioSession::kCategorySoloAmbientSound : AudioSession::kCategoryAmbientSound;
}

void SoundEngine::audioSessionRefresh() {
    // An inactive session needs no update here, as audioSessionActive sets the category when it
    // switches on.
    if (sessionActive_) AudioSession::setCategory(audioSessionCategory());
}

void SoundEngine::audioSessionActive(bool active) {
    if (active == sessionActive_) return;
    sessionActive_ = active;
    const bool context = openALDevice_ && openALDevice_->hasContext();
    if (active) {
        audioSessionRefresh();
        AudioSession::setActive(true);
        // At launch the session is activated before the device is opened, so there may be no
        // context yet.
        if (context) {
            openALDevice_->makeContextCurrent();
            openALDevice_->processContext();
        }
    } else {
        // The context stays current so that sounds started, stopped or loaded
        // while muted still reach OpenAL; the paused device makes them unheard.
        if (context) openALDevice_->suspendContext();
        AudioSession::setActive(false);
    }
}

// Acts only while the engine's own session is off and leaves sessionActive_ alone, so a later
// audioSessionActive(true) still does its full work.
void SoundEngine::extAudioSessionActive(bool active) {
    if (sessionActive_) return;
    if (active) {
        AudioSession::setCategory(audioSessionCategory());
        AudioSession::setActive(true);
    } else {
        AudioSession::setActive(false);
    }
}

void SoundEngine::audioSessionInterruptionListener(void*, uint32_t state) {
    SoundEngine* engine = getInstance();
    if (!engine) return;
    if (state == AudioSession::kBeginInterruption) {
        // Only an interruption that takes sound away moves the counter.
        if (engine->mute_ == 0) {
            engine->setMute(engine->mute_ - 1);
            // Remembers that the interruption lowered the counter. If sound was already muted, the
            // flag stays false and the end of the interruption does not unmute it.
            engine->interrupted_ = true;
        }
    } else if (state == AudioSession::kEndInterruption) {
        if (engine->interrupted_) {
            engine->setMute(engine->mute_ + 1);
            engine->interrupted_ = false;
        }
    }
}

// ---- Audio player delegate: tracks loop endlessly, so an end comes only
// from a track that could not go on.

void SoundEngine::audioPlayerDidFinishPlaying(AudioPlayer* player, bool) {
    // A message from a player that is no longer the loaded one is ignored. The position is not
    // stored here, so this end leaves no new place to resume from.
    if (player == musicPlayer_.get()) unloadMusicPlayer();
}

void SoundEngine::audioPlayerDecodeErrorDidOccur(AudioPlayer* player, int) {
    if (player == musicPlayer_.get()) unloadMusicPlayer();
}

// ---- Application hooks

void SoundEngine::applicationDidFinishLaunching() {
    AudioSession::initialize(&SoundEngine::audioSessionInterruptionListener, nullptr);
    // Asked before the session becomes active, because the solo category silences other audio, and
    // the answer decides which category is set.
    otherAudioIsPlaying_ = AudioSession::otherAudioIsPlaying();
    audioSessionActive(true);
    initOpenAL();
}

void SoundEngine::applicationWillTerminate() {
    stopAllSoundNow();
    stopMusic();
    // Unloaded before the counter drops, so setMute finds no track to remember and only closes the
    // session.
    unloadMusicPlayer();
    setMute(mute_ - 1);
}

void SoundEngine::didReceiveMemoryWarning() { purgeSoundMemory(); }

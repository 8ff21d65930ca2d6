// Sound effects: the source pool, the sound cache and the deferred deletions.
#include "engine/SoundEngine.h"

#include <algorithm>
#include <cstdio>

#include "engine/GameEngine.h"
#include "engine/SoundTables.h"
#include "platform/AudioDecoder.h"
#include "platform/Bundle.h"

namespace {
// Plays decoded sound effects through a fixed pool of OpenAL sources. A start by name or
// identifier finds its SoundPlayer in the cache or loads it; the player borrows a source from the
// engine, attaches its one buffer and plays. The frame step then moves the fades, hands finished
// sources back and works off the deletion stack. A player is dropped through giveUp, which
// detaches its sources before buffer and samples go to that stack, so the buffer is out of use
// when it is deleted. Loading holds the process-wide file-access lock.
SoundEngine* gInstance = nullptr;

// Built at its first use, so it exists however early a caller comes. Being recursive, it lets a
// thread that already holds it load a sound, which locks it again in loadBuffer, without blocking
// itself.
RecursiveLock& fileAccessLock() {
    static RecursiveLock lock;
    return lock;
}

// A full fade of a loop from 0 to 1 thus takes 8 x 0.05 = 0.4 s.
constexpr float kFadeStep = 0.05f;     // seconds of game time per volume or pitch step
constexpr float kVolumeStep = 0.125f;  // a loop fades 0 to 1 in 8 steps
constexpr float kPitchStep = 0.2f;

// Lands exactly on target instead of passing it: 0.9 toward 1 by 0.125 gives 1, not 1.025. The
// fades in update rely on this, since they end when value and target compare equal.
float toward(float value, float target, float step) {
    return value < target ? std::min(value + step, target) : std::max(value - step, target);
}
// Limits what OpenAL receives, not what the player stores: with a target of 3, pitch_ climbs on to
// 3 while the source stays at 2.
float clampPitch(float pitch) { return std::clamp(pitch, 0.5f, 2.0f); }
}  // namespace

void CallBufferDataStatic(ALName buffer, int channels, const int16_t* data, size_t bytes, int sampleRate) {
    AudioAL::bufferData(buffer, channels, data, bytes, sampleRate);
}

// ---- SoundPlayer

SoundPlayer::SoundPlayer(SoundEngine* engine, const std::string& name, float volumeReference)
    : engine_(engine), volumeReference_(volumeReference) {
    loadBuffer(name);
}

SoundPlayer::~SoundPlayer() = default;

// The first hit wins: the sounds folder comes before the bundle's root, and within each folder caf
// before wav.
std::optional<std::string> SoundPlayer::soundPath(std::string_view name) {
    if (name.empty()) return std::nullopt;
    Bundle bundle = Bundle::main();
    for (std::string_view folder : {"Data/Sounds", ""})
        for (std::string_view type : {"caf", "wav"})
            if (auto path = bundle.pathForResource(name, type, folder)) return path;
    return std::nullopt;
}

void SoundPlayer::loadBuffer(const std::string& name) {
    // The buffer name is made before the file is looked for, so a failed load leaves a buffer
    // without samples. startAndLoop therefore tests data_ as well as buffer_.
    if (!buffer_) buffer_ = AudioAL::genBuffer();
    FileAccessLock lock;
    std::optional<std::string> path = soundPath(name);
    if (!path) {
        std::fprintf(stderr, "Could not find file!\n");
        return;
    }
    std::optional<DecodedAudio> decoded = AudioDecoder::decodeFile(*path);
    if (!decoded || decoded->samples.empty()) return;
    // Read while decoded still holds its samples; the next line moves them out.
    duration_ = decoded->duration();
    data_ = std::move(decoded->samples);
    channels_ = decoded->channels;
    sampleRate_ = decoded->sampleRate;
    initBuffer();
}

void SoundPlayer::initBuffer() {
    if (buffer_ && !data_.empty())
        CallBufferDataStatic(buffer_, channels_, data_.data(), data_.size() * sizeof(int16_t), sampleRate_);
}

ALName SoundPlayer::allocSource() { return engine_ ? engine_->requestSource() : 0; }

void SoundPlayer::releaseSource(ALName source) {
    // OpenAL refuses to change the buffer of a playing source, so the stop comes first. Detaching
    // then lets the buffer be deleted later, and only after that does the source return to the
    // pool.
    stopSound(source);
    AudioAL::sourceBuffer(source, 0);
    if (engine_) engine_->releaseSource(source);
}

void SoundPlayer::releaseAllSources() {
    for (ALName s : arrayOfSource_) releaseSource(s);
    arrayOfSource_.clear();
}

void SoundPlayer::startSound(ALName source) { AudioAL::sourcePlay(source); }
void SoundPlayer::stopSound(ALName source) { AudioAL::sourceStop(source); }

void SoundPlayer::internRefreshGain(ALName source) {
    const float main = engine_ ? engine_->mainVolumeSound() : 1.0f;
    AudioAL::sourceGain(source, main * volume_ * volumeReference_);
}

void SoundPlayer::refreshVolume() {
    for (ALName s : arrayOfSource_) internRefreshGain(s);
}

// A start meets one of three situations: a loop over a running loop only retargets it, a change
// between loop and one-shot stops the old sources first, and anything else takes a new source. All
// sources of a player share its volume and pitch fields.
void SoundPlayer::startAndLoop(bool loop, float volume, bool volumeFade, float pitch) {
    // A sound that did not decode stays silent (and takes no source).
    if (!buffer_ || data_.empty()) return;
    if (!arrayOfSource_.empty()) {
        if (loop && looping_) {
            // Already looping: move to the new volume and pitch on the same source.
            if (volume != targetVolume_) {
                // A loop that is fading out has target 0, so starting it again at 1 arrives here
                // and it climbs back from its present level without the sample restarting.
                targetVolume_ = volume;
                fadeTime_ = 0;
                if (!volumeFade) {
                    volume_ = volume;
                    internRefreshGain(arrayOfSource_.front());
                }
            }
            if (pitch != targetPitch_) {
                // Unlike the volume, the pitch of a running loop has no immediate form: update
                // moves it by 0.2 per step, so 1.0 to 1.5 takes three steps.
                targetPitch_ = pitch;
                fadeTimePitch_ = 0;
            }
            return;
        }
        if (loop != looping_) stop(true);
        // A one-shot over one-shots overlaps on one more source.
    }
    looping_ = loop;
    if (loop && volumeFade) {
        // Only a loop fades in. A one-shot takes its volume at once even when volumeFade is set,
        // because update does not move the volume of one-shots.
        volume_ = 0;
        targetVolume_ = volume;
    } else {
        volume_ = targetVolume_ = volume;
    }
    pitch_ = targetPitch_ = pitch;
    fadeTime_ = fadeTimePitch_ = 0;

    // The state above is already set, so a loop that gets no source counts as looping but not as
    // playing. Its next start finds no sources and tries again from the beginning.
    ALName s = allocSource();
    if (!s) return;  // every source is busy: silent
    AudioAL::sourceLooping(s, looping_);
    AudioAL::sourceBuffer(s, buffer_);
    // A source from the pool may still carry the pitch of its last sound, so it is set back before
    // a different pitch is applied.
    AudioAL::sourcePitch(s, 1.0f);
    internRefreshGain(s);
    arrayOfSource_.push_back(s);
    if (pitch != 1.0f) AudioAL::sourcePitch(s, clampPitch(pitch));
    startSound(s);
}

void SoundPlayer::stop() {
    if (looping_) {
        // A loop still silent (just started) has nothing to fade: it would wait for ever.
        if (volume_ <= 0) {
            stop(true);
            return;
        }
        // The source keeps playing and looping_ stays true until update has brought the volume to
        // 0; from full volume that takes 8 steps.
        targetVolume_ = 0;
        fadeTime_ = 0;
    } else {
        releaseAllSources();
    }
}

void SoundPlayer::stop(bool now) {
    if (!now) {
        stop();
        return;
    }
    looping_ = false;
    releaseAllSources();
}

// Takes at most one pitch step and one volume step per call and keeps the time left over. With dt
// 0.03 the second call reaches 0.06, takes a step and carries 0.01 on.
void SoundPlayer::update(float dt) {
    if (pitch_ != targetPitch_) {
        fadeTimePitch_ += dt;
        if (fadeTimePitch_ >= kFadeStep) {
            fadeTimePitch_ -= kFadeStep;
            pitch_ = toward(pitch_, targetPitch_, kPitchStep);
            for (ALName s : arrayOfSource_) AudioAL::sourcePitch(s, clampPitch(pitch_));
        }
    }
    if (looping_) {
        if (volume_ != targetVolume_) {
            fadeTime_ += dt;
            if (fadeTime_ >= kFadeStep) {
                fadeTime_ -= kFadeStep;
                volume_ = toward(volume_, targetVolume_, kVolumeStep);
                if (volume_ <= 0) {
                    // Reaching 0 is how a fade-out ends. A fade-in does not end here, since its
                    // first step already lifts the volume above 0.
                    stop(true);
                    return;
                }
                if (!arrayOfSource_.empty()) internRefreshGain(arrayOfSource_.front());
            }
        }
        return;
    }
    // Walks backwards so that erasing an entry does not shift those still to be visited. A paused
    // source keeps its place; a finished one goes back to the pool.
    for (size_t i = arrayOfSource_.size(); i-- > 0;) {
        const AudioSourceState state = AudioAL::sourceState(arrayOfSource_[i]);
        if (state != AudioSourceState::playing && state != AudioSourceState::paused) {
            releaseSource(arrayOfSource_[i]);
            arrayOfSource_.erase(arrayOfSource_.begin() + static_cast<ptrdiff_t>(i));
        }
    }
}

// The sources must let go of the buffer before it is handed over. Afterwards the player has
// neither buffer nor samples, so a later startAndLoop returns at once.
void SoundPlayer::giveUp() {
    stop(true);
    if (engine_) engine_->deleteBuffer(buffer_, std::move(data_));
    buffer_ = 0;
    data_.clear();
}

// ---- SoundEngine: construction, lock, pool

SoundEngine::SoundEngine() { gInstance = this; }

// The order matters: the players give up their sources and buffers, the pending buffers are
// deleted, and only then does the context they belong to go away.
SoundEngine::~SoundEngine() {
    FileAccessLock lock;
    unloadMusicPlayer();
    for (auto& [name, player] : dictOfSoundPlayer_) player->giveUp();
    dictOfSoundPlayer_.clear();
    dictOfMusicCurrentTime_.clear();
    // Whatever is still pending goes now, each buffer before its samples.
    while (!arrayOfBufferToBeDeleted_.empty()) {
        PendingDeletion& top = arrayOfBufferToBeDeleted_.back();
        if (top.buffer && AudioAL::isBuffer(top.buffer)) AudioAL::deleteBuffer(top.buffer);
        arrayOfBufferToBeDeleted_.pop_back();
    }
    teardownOpenAL();
    --mute_;
    // An engine created later may have taken the pointer over, and it must survive the end of this
    // one.
    if (gInstance == this) gInstance = nullptr;
}

SoundEngine* SoundEngine::getInstance() { return gInstance; }

void SoundEngine::lockFileAccess() { fileAccessLock().lock(); }
void SoundEngine::unlockFileAccess() { fileAccessLock().unlock(); }

void SoundEngine::initOpenAL() {
    if (openALDevice_) return;
    openALDevice_ = AudioDevice::openDefault();
    if (openALDevice_->createContext()) openALDevice_->makeContextCurrent();
    arrayOfFreeSource_ = AudioAL::genSources(kSourceCount);
    arrayOfUsedSource_.clear();
}

void SoundEngine::teardownOpenAL() {
    if (!openALDevice_) return;
    // The sources go with the context.
    openALDevice_->destroyContext();
    openALDevice_.reset();
    arrayOfFreeSource_.clear();
    arrayOfUsedSource_.clear();
}

// Returns 0 when all 32 sources are in use; no playing sound is cut off to make room.
ALName SoundEngine::requestSource() {
    if (arrayOfFreeSource_.empty()) return 0;
    ALName s = arrayOfFreeSource_.back();
    arrayOfFreeSource_.pop_back();
    arrayOfUsedSource_.push_back(s);
    return s;
}

void SoundEngine::releaseSource(ALName source) {
    // A source not in use is ignored, so a second release cannot put it into the free list twice
    // and hand it to two sounds.
    auto it = std::find(arrayOfUsedSource_.begin(), arrayOfUsedSource_.end(), source);
    if (it == arrayOfUsedSource_.end()) return;
    arrayOfUsedSource_.erase(it);
    // At the front: taken again only after every other free source.
    arrayOfFreeSource_.insert(arrayOfFreeSource_.begin(), source);
}

// Takes the samples by value: they either move onto the stack or are freed on return, after the
// buffer was deleted.
void SoundEngine::deleteBuffer(ALName buffer, std::vector<int16_t> data) {
    if (static_cast<int>(arrayOfBufferToBeDeleted_.size()) >= kDeletionStackSize) {
        // Full: this buffer's sources are already detached, so it can go now,
        // and its samples right after it.
        if (buffer && AudioAL::isBuffer(buffer)) AudioAL::deleteBuffer(buffer);
        return;
    }
    arrayOfBufferToBeDeleted_.push_back({buffer, std::move(data)});
}

// Each entry needs two calls, the first for the buffer and the second for the samples, so a full
// stack of 32 takes 64. A newer entry pushed in between is served first.
void SoundEngine::deletionStep() {
    if (arrayOfBufferToBeDeleted_.empty()) return;
    PendingDeletion& top = arrayOfBufferToBeDeleted_.back();
    if (top.buffer) {
        if (AudioAL::isBuffer(top.buffer)) AudioAL::deleteBuffer(top.buffer);
        top.buffer = 0;
    } else {
        arrayOfBufferToBeDeleted_.pop_back();  // frees the samples, a frame after their buffer
    }
}

// ---- Cache

SoundPlayer* SoundEngine::getSound(const std::string& name) const {
    auto it = dictOfSoundPlayer_.find(name);
    return it == dictOfSoundPlayer_.end() ? nullptr : it->second.get();
}

// volumeRef counts only when the sound is loaded; a cached player keeps its own. A missing file is
// not cached and is looked for again next time, while one that fails to decode stays cached as a
// silent player.
Ref<SoundPlayer> SoundEngine::getOrLoadSound(const std::string& name, float volumeRef) {
    if (name.empty()) return nullptr;
    if (SoundPlayer* p = getSound(name)) return Ref<SoundPlayer>(p);
    if (!SoundPlayer::soundExists(name)) return nullptr;
    auto player = makeRef<SoundPlayer>(this, name, volumeRef);
    dictOfSoundPlayer_[name] = player;
    return player;
}

void SoundEngine::loadSound(const std::string& name) { getOrLoadSound(name); }

// Players holding a source are kept. The others give up their buffers first, and a later start
// loads them from the file again.
void SoundEngine::purgeSoundMemory() {
    for (auto it = dictOfSoundPlayer_.begin(); it != dictOfSoundPlayer_.end();) {
        if (it->second->isPlaying()) {
            ++it;
            continue;
        }
        it->second->giveUp();
        it = dictOfSoundPlayer_.erase(it);
    }
}

// ---- Starting and stopping

void SoundEngine::startSoundLoop(const std::string& name, bool loop, float volume, bool volumeFade, float pitch) {
    if (Ref<SoundPlayer> p = getOrLoadSound(name)) p->startAndLoop(loop, volume, volumeFade, pitch);
}
void SoundEngine::startSoundLoop(const std::string& name, bool loop, float volume, float pitch) {
    startSoundLoop(name, loop, volume, true, pitch);
}
void SoundEngine::startSoundLoop(const std::string& name, bool loop) { startSoundLoop(name, loop, 1.0f, true, 1.0f); }
void SoundEngine::startSoundVolumeLoop(const std::string& name, float volume, bool loop) {
    startSoundLoop(name, loop, volume, true, 1.0f);
}
void SoundEngine::startSound(const std::string& name, float volume) { startSoundLoop(name, false, volume, true, 1.0f); }
void SoundEngine::startSound(const std::string& name) { startSoundLoop(name, false, 1.0f, true, 1.0f); }

void SoundEngine::startSound(const std::string& name, float volume, Object* target, SEL selector) {
    float delay = 1.0f;
    if (Ref<SoundPlayer> p = getOrLoadSound(name)) {
        p->startAndLoop(false, volume, true, 1.0f);
        // A sound of 2.5 s calls back after 3.5 s. A player that did not decode has duration 0 and
        // so waits the same 1 s as a missing sound.
        delay = p->duration() + 1.0f;
    }
    if (GameEngine* engine = GameEngine::instance()) engine->performTarget(target, selector, delay);
}

void SoundEngine::stopSoundNow(const std::string& name) {
    if (SoundPlayer* p = getSound(name)) p->stop(true);
}
void SoundEngine::stopSound(const std::string& name) {
    if (SoundPlayer* p = getSound(name)) p->stop();
}
void SoundEngine::stopAllSoundNow() {
    for (auto& [name, p] : dictOfSoundPlayer_) p->stop(true);
}
void SoundEngine::stopAllSoundLooping() {
    for (auto& [name, p] : dictOfSoundPlayer_)
        if (p->looping()) p->stop();
}
bool SoundEngine::isSoundPlaying(const std::string& name) const {
    const SoundPlayer* p = getSound(name);
    return p && p->isPlaying();
}
// Stays true during a fade-out, and also for a loop that found no free source.
bool SoundEngine::isSoundLooping(const std::string& name) const {
    const SoundPlayer* p = getSound(name);
    return p && p->looping();
}
float SoundEngine::soundTargetVolume(const std::string& name) const {
    const SoundPlayer* p = getSound(name);
    return p ? p->targetVolume() : 0.0f;
}

void SoundEngine::startSoundIdent(int ident) { startSoundIdent(ident, false, 1.0f, 1.0f); }
void SoundEngine::startSoundIdent(int ident, bool loop) { startSoundIdent(ident, loop, 1.0f, 1.0f); }
// An identifier without a name in the table does nothing. The table's volume becomes the reference
// volume if this call loads the sound, and the volume argument is multiplied on top.
void SoundEngine::startSoundIdent(int ident, bool loop, float volume, float pitch) {
    std::optional<std::string> name = SoundTables::soundName(ident);
    if (!name) return;
    if (Ref<SoundPlayer> p = getOrLoadSound(*name, SoundTables::soundVolume(ident)))
        p->startAndLoop(loop, volume, true, pitch);
}
void SoundEngine::stopSoundIdentNow(int ident) {
    if (auto name = SoundTables::soundName(ident)) stopSoundNow(*name);
}
void SoundEngine::stopSoundIdent(int ident) {
    if (auto name = SoundTables::soundName(ident)) stopSound(*name);
}
bool SoundEngine::isSoundIdentPlaying(int ident) const {
    auto name = SoundTables::soundName(ident);
    return name && isSoundPlaying(*name);
}

void SoundEngine::setMainVolumeSound(float volume) {
    mainVolumeSound_ = volume;
    for (auto& [name, p] : dictOfSoundPlayer_) p->refreshVolume();
}

// ---- Frame

void SoundEngine::update() { step(GameEngine::deltaTime()); }

void SoundEngine::step(float dt) {
    // The music stream is topped up.
    if (musicPlayer_) musicPlayer_->update();
    // While muted, fades stand still, finished sources stay with their players and pending
    // deletions wait.
    if (mute_ != 0) return;
    deletionStep();
    musicStep(dt);
    // A player's update may stop it, never remove it from the cache.
    for (auto& [name, p] : dictOfSoundPlayer_) p->update(dt);
}

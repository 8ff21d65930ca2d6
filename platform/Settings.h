#pragma once
// Values that the phone platform would answer from the device and that we take
// from the command line, the environment or a test instead.

#include <string>
#include <vector>

// Whether the internet counts as reachable: from the machine's network
// interfaces, or fixed by the player or a test.
enum class NetworkReachability { Automatic, Yes, No };

struct PlatformSettings {
    std::string bundlePath;     // the application bundle folder
    std::string documentsPath;  // empty: the per-user default (see Documents.h)
    // Device identity as the model table reads it; default: a fast phone.
    std::string machineName = "iPhone3,1";
    std::string systemVersion = "4.1";
    bool multitaskingSupported = true;
    // Preferred languages, most wanted first ("fr", "en", or bundle names such
    // as "French"); empty: taken from LANGUAGE / LC_ALL / LC_MESSAGES / LANG.
    std::vector<std::string> preferredLanguages;
    // Sound output: empty lets OpenAL Soft choose (ALSOFT_DRIVERS or its own
    // order); "loopback" renders only when asked (tests); anything else is a
    // driver list for OpenAL Soft ("pulse", "alsa", "null"). A device that does
    // not open leaves the game running silently.
    std::string audioDriver;
    // Whether another application's audio was playing when the game started.
    bool otherAudioIsPlaying = false;
    // Automatic: reachable while a network interface other than loopback is
    // up (see Reachability.h).
    NetworkReachability network = NetworkReachability::Automatic;
    // The clock moves by whole frames (headless runs): a movie's sound must
    // not be timed by a device that mixes on the machine's own time.
    bool fixedStepClock = false;
    // Movie sound goes to a device nobody ever mixes, as when the system
    // holds the sound back: a movie's playback clock then stays at 0 (the
    // start watchdog's case).
    bool movieSoundHeld = false;
};

PlatformSettings& platformSettings();

// The errors of the sound service, by the negative number its steps return,
// and the message each one shows when it ends the service.
#pragma once

#include <string>

namespace quillo {

namespace sound_error {
constexpr int noBuffer = -1;                // play without a buffer
constexpr int playFromEmptyFailed = -110;   // the buffer did not start (from empty)
constexpr int playFromLoadedFailed = -120;  // the buffer did not start (loaded)
constexpr int noBufferForPosition = -310;   // pass tracking without a buffer
constexpr int positionFailed = -320;
constexpr int noBufferForRefill = -330;
constexpr int refillCursorFailed = -340;
constexpr int noBufferToPause = -410;
constexpr int pauseCursorFailed = -420;
constexpr int noBufferToResume = -430;
constexpr int resumeFailed = -440;
constexpr int fileStillHeld = -1010;  // a load into a channel that still holds a file
constexpr int fileNotOpened = -1020;  // not found, or the load failed
constexpr int oggNotRecognised = -1030;
constexpr int oggNotSeekable = -1040;
constexpr int oggChained = -1045;  // more than one logical stream
constexpr int oggNoDetails = -1050;
constexpr int carryExists = -1060;
constexpr int carryNoMemory = -1070;
constexpr int workExists = -1080;
constexpr int workNoMemory = -1090;
constexpr int bufferNotCreated = -1120;  // the mixer cannot play the format
constexpr int startOggOpen = -2010;      // the stream did not open for a seek
constexpr int loopOggSeek = -2020;       // seeking to the start or loop start failed
constexpr int refillOggOpen = -3010;
constexpr int refillOggSeek = -3020;
constexpr int bufferNotWritten = -3030;
constexpr int bufferNotLocked = -3040;
constexpr int bufferNotUnlocked = -3050;
constexpr int oggHole = -90001;
constexpr int oggBadLink = -90002;
}  // namespace sound_error

// The message box text (UTF-8) for an error the service ended with.
std::string soundErrorMessage(int error);

}  // namespace quillo

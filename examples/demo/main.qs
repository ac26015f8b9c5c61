// The demo starts here. It counts its starts and leaves its task; the window
// stays open until it is closed. Pictures, text and sound join as the engine
// grows.
*SYSTEM_START
startCount += 1

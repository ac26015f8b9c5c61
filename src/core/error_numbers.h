// The engine's error numbers, named once. The first three digits group them:
// 100 general and memory, 101 command arguments, 102 file commands, 104 files
// and packs, 105 data files, 106 expansion, 107 system strings, 108 variables
// and objects, 110 sound, 120 arrays, 160 expressions, 900/901 internal faults.
#pragma once

#include "core/errors.h"

namespace quillo::error {

constexpr ErrorNumber licenseNotices = 100000;
constexpr ErrorNumber outOfMemory = 100010;
constexpr ErrorNumber unsupportedImage = 100030;  // an image file of a type no decoder takes
constexpr ErrorNumber unsupportedFile = 100030;   // the same number for any other medium
constexpr ErrorNumber notBitmap = 100070;
constexpr ErrorNumber badBitmapOffset = 100080;
constexpr ErrorNumber compressedBitmap = 100090;
constexpr ErrorNumber imageTooLarge = 100091;  // wider or taller than 8192 pixels
constexpr ErrorNumber topDownBitmap = 100092;
constexpr ErrorNumber pngFailed = 100200;
constexpr ErrorNumber jpegFailed = 100210;
constexpr ErrorNumber gifFailed = 100215;
constexpr ErrorNumber photoshopImage = 100220;
constexpr ErrorNumber missingGroup = 100230;  // a path names a group that does not exist
constexpr ErrorNumber menuItemWithoutKey = 100240;
constexpr ErrorNumber layerWithoutKey = 100240;  // the same report for a new layer
constexpr ErrorNumber menuItemWithoutText = 100260;
constexpr ErrorNumber spaceInPath = 100242;
constexpr ErrorNumber cropNeedsBothSizes = 100243;
constexpr ErrorNumber cropWithoutFile = 100244;
constexpr ErrorNumber maskSizeMismatch = 100310;  // a transition mask differs from its layer
constexpr ErrorNumber argumentOutOfRange = 101000;
constexpr ErrorNumber argumentBelowMinimum = 101010;
constexpr ErrorNumber notColourOrMinusOne = 101020;
constexpr ErrorNumber notColour = 101030;
constexpr ErrorNumber tooManyElements = 101100;
constexpr ErrorNumber noElements = 101110;
constexpr ErrorNumber wrongKind = 101140;
constexpr ErrorNumber readOnlySystemVariable = 101150;
constexpr ErrorNumber argumentAboveMaximum = 101210;
constexpr ErrorNumber argumentNegative = 101220;
constexpr ErrorNumber layerWithoutSource = 101230;  // a new layer without a file or layer to share
constexpr ErrorNumber fontNumberAboveCount = 101240;
constexpr ErrorNumber layerNotFound = 101250;
constexpr ErrorNumber sourceForLayerSet = 101280;  // a file or a layer to share given for a set
constexpr ErrorNumber rectangleWithSwap = 101281;  // image operations that take no rectangle
constexpr ErrorNumber rectangleWithRotation = 101282;
constexpr ErrorNumber rectangleWithMosaic = 101283;
constexpr ErrorNumber rectangleWithShuffle = 101284;
constexpr ErrorNumber outputIsLayerSet = 101291;  // an image operation's further layer
constexpr ErrorNumber taskPathNamesGroup = 101293;
constexpr ErrorNumber pointWithoutCoordinate = 101295;
constexpr ErrorNumber operationWithoutOutput = 101296;  // duplicate and copy
constexpr ErrorNumber swapWithoutOutput = 101297;
constexpr ErrorNumber compositionWithoutOutput = 101298;
constexpr ErrorNumber unmatchedBlock = 101300;     // a block command without its open block
constexpr ErrorNumber badWindowArgument = 101310;  // a value window 0 cannot take
constexpr ErrorNumber newWindowWithoutTitle = 101320;
constexpr ErrorNumber hidingMainWindow = 101330;
constexpr ErrorNumber taskMissing = 101400;
constexpr ErrorNumber endingMessageOwner = 101420;
constexpr ErrorNumber widthOfEmptyText = 101450;
constexpr ErrorNumber nestedTooDeep = 101600;  // a branch, loop or call stack would pass 63
constexpr ErrorNumber messageQueueFull = 102000;
constexpr ErrorNumber valueTextTooLong = 102030;    // over 1024 bytes
constexpr ErrorNumber fontUnavailable = 102040;     // a font slot's font cannot be made
constexpr ErrorNumber saveFileUnopenable = 102100;  // the load command's save file
constexpr ErrorNumber saveBlockEmpty = 102110;
constexpr ErrorNumber savedKindMismatch =
    102120;  // saved values of another type than the variable's
constexpr ErrorNumber stateScriptMissing = 102130;
constexpr ErrorNumber saveFileUnwritable = 102140;  // neither opened nor created
constexpr ErrorNumber folderInSaveName = 102150;
constexpr ErrorNumber saveNameTooLong = 102160;  // over 32 bytes
constexpr ErrorNumber saveBlockInUse = 102170;
constexpr ErrorNumber fileUnreadable = 104010;
constexpr ErrorNumber fileOutOfMemory = 104030;
constexpr ErrorNumber fileMissing = 104060;
constexpr ErrorNumber packEntryDamaged = 104100;
constexpr ErrorNumber tooManyFolders = 104110;
constexpr ErrorNumber foldersTooDeep = 104111;
constexpr ErrorNumber packFormatMismatch = 104120;
constexpr ErrorNumber tooManyPacks = 104130;
constexpr ErrorNumber tooManyPackEntries = 104140;
constexpr ErrorNumber duplicatePackEntry = 104150;
constexpr ErrorNumber wrongFormatVersion = 105000;
constexpr ErrorNumber displayModeRefused = 105210;  // the system refused a full-screen mode
constexpr ErrorNumber expansionOutOfMemory = 106010;
constexpr ErrorNumber indexOutOfRange = 107010;
constexpr ErrorNumber missingVariable = 108010;
constexpr ErrorNumber notSaveFile = 108030;
constexpr ErrorNumber saveFileVersion = 108040;
constexpr ErrorNumber notVariableRecord = 108050;
constexpr ErrorNumber savedValuesTooLarge = 108070;  // over 40,000,000 bytes
constexpr ErrorNumber savedDimensionCount = 108080;  // differs from the variable's
constexpr ErrorNumber savedDimensionSizes = 108090;
constexpr ErrorNumber notLayerRecord = 108100;
constexpr ErrorNumber layerRecordDamaged = 108110;
constexpr ErrorNumber loopEndWithoutLoop = 108120;
constexpr ErrorNumber labelMissing = 108180;
constexpr ErrorNumber conversionOfLikeValues = 108200;  // two numbers, or two of one type
constexpr ErrorNumber textNotANumber = 108210;
constexpr ErrorNumber notAStringVariable = 108220;
constexpr ErrorNumber substringStartBeyondText = 120010;
constexpr ErrorNumber substringPastEnd = 120020;
constexpr ErrorNumber removeStartBeyondText = 120110;
constexpr ErrorNumber removePastEnd = 120120;
constexpr ErrorNumber stringWithNumber = 160010;
constexpr ErrorNumber malformedExecutionState = 900000;
constexpr ErrorNumber malformedSaveRecord = 900000;  // the same number for a saved variable
constexpr ErrorNumber unknownMessageCode = 900010;
constexpr ErrorNumber missingName = 900020;  // a node to create has no name
constexpr ErrorNumber malformedCode = 900030;
constexpr ErrorNumber expansionBufferTooSmall = 900040;
constexpr ErrorNumber undefinedCommand = 900050;
constexpr ErrorNumber variableBeyondTable = 900070;
constexpr ErrorNumber titleTooLong = 901000;
constexpr ErrorNumber configurationOutOfRange = 901020;
constexpr ErrorNumber scriptNumberOutOfRange = 901030;
constexpr ErrorNumber packUnopenable = 901040;

// Sound.
constexpr ErrorNumber soundFileIntoGroup = 101292;  // a file for a group that does not exist
constexpr ErrorNumber soundCooperativeLevel = 110010;
constexpr ErrorNumber soundQueueFull = 110200;

}  // namespace quillo::error

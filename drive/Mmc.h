// The MMC vocabulary: operation codes, profile numbers and sense codes,
// named as the MMC and SPC command sets name them. The command layer, the
// burn, the simulated drive and the drive tests all spell them from here.
#pragma once

#include <cstdint>

namespace zarn {

// A sense key with its additional sense code and qualifier.
struct TMmcSense {
  uint8_t Key = 0;
  uint8_t Asc = 0;
  uint8_t Ascq = 0;
  bool operator==(const TMmcSense&) const = default;
};

namespace mmc {

// Operation codes.
inline constexpr uint8_t kTestUnitReady = 0x00;
inline constexpr uint8_t kRequestSense = 0x03;
inline constexpr uint8_t kFormatUnit = 0x04;
inline constexpr uint8_t kSeek6 = 0x0B;
inline constexpr uint8_t kInquiry = 0x12;
inline constexpr uint8_t kStartStopUnit = 0x1B;
inline constexpr uint8_t kPreventAllowMediumRemoval = 0x1E;
inline constexpr uint8_t kReadCapacity = 0x25;
inline constexpr uint8_t kRead10 = 0x28;
inline constexpr uint8_t kWrite10 = 0x2A;
inline constexpr uint8_t kSeek10 = 0x2B;
inline constexpr uint8_t kSetLimits10 = 0x33;
inline constexpr uint8_t kSynchronizeCache = 0x35;
inline constexpr uint8_t kReadSubChannel = 0x42;
inline constexpr uint8_t kReadTocPmaAtip = 0x43;
inline constexpr uint8_t kGetConfiguration = 0x46;
inline constexpr uint8_t kPlayAudioMsf = 0x47;
inline constexpr uint8_t kPlayAudioTrackIndex = 0x48;
inline constexpr uint8_t kGetEventStatusNotification = 0x4A;
inline constexpr uint8_t kPauseResume = 0x4B;
inline constexpr uint8_t kReadDiscInformation = 0x51;
inline constexpr uint8_t kReadTrackInformation = 0x52;
inline constexpr uint8_t kReserveTrack = 0x53;
inline constexpr uint8_t kSendOpcInformation = 0x54;
inline constexpr uint8_t kModeSelect10 = 0x55;
inline constexpr uint8_t kModeSense10 = 0x5A;
inline constexpr uint8_t kCloseTrackSession = 0x5B;
inline constexpr uint8_t kReadBufferCapacity = 0x5C;
inline constexpr uint8_t kSendCueSheet = 0x5D;
inline constexpr uint8_t kBlank = 0xA1;
inline constexpr uint8_t kPlayAudio12 = 0xA5;
inline constexpr uint8_t kLoadUnloadMedium = 0xA6;
inline constexpr uint8_t kSetReadAhead = 0xA7;
inline constexpr uint8_t kRead12 = 0xA8;
inline constexpr uint8_t kGetPerformance = 0xAC;
inline constexpr uint8_t kReadDiscStructure = 0xAD;
inline constexpr uint8_t kSetStreaming = 0xB6;
inline constexpr uint8_t kReadCdMsf = 0xB9;
inline constexpr uint8_t kSetCdSpeed = 0xBB;
inline constexpr uint8_t kReadCd = 0xBE;
inline constexpr uint8_t kSendDiscStructure = 0xBF;

// Profile numbers (GET CONFIGURATION's current profile).
inline constexpr uint16_t kProfileNone = 0x0000;
inline constexpr uint16_t kProfileCdRom = 0x0008;
inline constexpr uint16_t kProfileCdR = 0x0009;
inline constexpr uint16_t kProfileCdRw = 0x000A;
inline constexpr uint16_t kProfileDvdRom = 0x0010;
inline constexpr uint16_t kProfileDvdMinusRSequential = 0x0011;
inline constexpr uint16_t kProfileDvdRam = 0x0012;
inline constexpr uint16_t kProfileDvdMinusRwRestrictedOverwrite = 0x0013;
inline constexpr uint16_t kProfileDvdMinusRwSequential = 0x0014;
inline constexpr uint16_t kProfileDvdMinusRDlSequential = 0x0015;
inline constexpr uint16_t kProfileDvdMinusRDlJump = 0x0016;
inline constexpr uint16_t kProfileDvdPlusRw = 0x001A;
inline constexpr uint16_t kProfileDvdPlusR = 0x001B;
inline constexpr uint16_t kProfileDvdPlusRwDl = 0x002A;
inline constexpr uint16_t kProfileDvdPlusRDl = 0x002B;
inline constexpr uint16_t kProfileBdRom = 0x0040;
inline constexpr uint16_t kProfileBdRSequential = 0x0041;
inline constexpr uint16_t kProfileBdRRandom = 0x0042;
inline constexpr uint16_t kProfileBdRe = 0x0043;
inline constexpr uint16_t kProfileHdDvdRom = 0x0050;
inline constexpr uint16_t kProfileHdDvdR = 0x0051;
inline constexpr uint16_t kProfileHdDvdRam = 0x0052;

// Sense keys.
inline constexpr uint8_t kNoSense = 0x00;
inline constexpr uint8_t kNotReady = 0x02;
inline constexpr uint8_t kMediumError = 0x03;
inline constexpr uint8_t kHardwareError = 0x04;
inline constexpr uint8_t kIllegalRequest = 0x05;
inline constexpr uint8_t kUnitAttention = 0x06;
inline constexpr uint8_t kDataProtect = 0x07;
inline constexpr uint8_t kAbortedCommand = 0x0B;
inline constexpr uint8_t kMiscompare = 0x0E;

// Additional sense codes that are looked at by themselves.
inline constexpr uint8_t kAscLogicalUnitNotReady = 0x04;
inline constexpr uint8_t kAscNotReadyToReadyChange = 0x28;
inline constexpr uint8_t kAscPowerOnReset = 0x29;
inline constexpr uint8_t kAscMediumNotPresent = 0x3A;

// Qualifiers of "logical unit not ready".
inline constexpr uint8_t kAscqOperationInProgress = 0x07;
inline constexpr uint8_t kAscqLongWriteInProgress = 0x08;

// Whole sense triples.
inline constexpr TMmcSense kSenseLongWriteInProgress{kNotReady, kAscLogicalUnitNotReady, kAscqLongWriteInProgress};
inline constexpr TMmcSense kSenseOperationInProgress{kNotReady, kAscLogicalUnitNotReady, kAscqOperationInProgress};
inline constexpr TMmcSense kSenseMediumMayHaveChanged{kUnitAttention, kAscNotReadyToReadyChange, 0x00};
inline constexpr TMmcSense kSenseMediumNotPresent{kNotReady, kAscMediumNotPresent, 0x00};
inline constexpr TMmcSense kSenseAbortedCommand{kAbortedCommand, 0x00, 0x00};
inline constexpr TMmcSense kSenseUnrecoveredReadError{kMediumError, 0x11, 0x00};
inline constexpr TMmcSense kSenseWriteError{kMediumError, 0x0C, 0x00};
inline constexpr TMmcSense kSenseSessionFixationError{kMediumError, 0x72, 0x00};
inline constexpr TMmcSense kSenseParameterListLengthError{kIllegalRequest, 0x1A, 0x00};
inline constexpr TMmcSense kSenseInvalidCommandOperationCode{kIllegalRequest, 0x20, 0x00};
inline constexpr TMmcSense kSenseLbaOutOfRange{kIllegalRequest, 0x21, 0x00};
inline constexpr TMmcSense kSenseInvalidAddressForWrite{kIllegalRequest, 0x21, 0x02};
inline constexpr TMmcSense kSenseInvalidFieldInCdb{kIllegalRequest, 0x24, 0x00};
inline constexpr TMmcSense kSenseInvalidFieldInParameterList{kIllegalRequest, 0x26, 0x00};
inline constexpr TMmcSense kSenseCommandSequenceError{kIllegalRequest, 0x2C, 0x00};
inline constexpr TMmcSense kSenseIncompatibleMediumInstalled{kIllegalRequest, 0x30, 0x00};
inline constexpr TMmcSense kSenseIncompatibleFormat{kIllegalRequest, 0x30, 0x05};
inline constexpr TMmcSense kSenseCannotWriteMediumUnknownFormat{kIllegalRequest, 0x30, 0x04};
inline constexpr TMmcSense kSenseSavingParametersNotSupported{kIllegalRequest, 0x39, 0x00};
inline constexpr TMmcSense kSenseMediumRemovalPrevented{kIllegalRequest, 0x53, 0x02};
inline constexpr TMmcSense kSenseEndOfUserAreaEncountered{kIllegalRequest, 0x63, 0x00};
inline constexpr TMmcSense kSenseIllegalModeForThisTrack{kIllegalRequest, 0x64, 0x00};
inline constexpr TMmcSense kSenseWriteProtected{kDataProtect, 0x27, 0x00};

}  // namespace mmc
}  // namespace zarn

#pragma once
// What the control-contact pages (one per exchange) and the global charge page decide without
// windows: which image bytes they show, what their spin buttons show for the stored bytes and
// what a change of a spin button writes back.
//
// A spin button shows what is stored, also a value its field cannot hold: a sensor time of
// "no value" (BCD 0xAA) shows as 255, an actor time over 999 or a line count over 99 as it is.
// Such a value stays in the image until the user changes the spin; the change then lands inside
// the field's range, so nothing outside it is ever written (255 as BCD would be a wrong time).

#include "data/CfgImage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvel {

// Controls of the control-contact page.
inline constexpr int ID_SENSOR_START_HOUR = 1301;
inline constexpr int ID_SENSOR_START_MINUTE = 1302;
inline constexpr int ID_SENSOR_END_HOUR = 1303;
inline constexpr int ID_SENSOR_END_MINUTE = 1304;
inline constexpr int ID_AUTO_CALL = 1305;
inline constexpr int ID_AUTO_CALL_NUMBER = 1306; ///< 1306..1308
inline constexpr int ID_ISDN_SIGNAL_TEXT = 1309;
inline constexpr int ID_ACTOR1_ACTION = 1310; ///< 1310..1312: close, open, do not switch
inline constexpr int ID_ACTOR2_ACTION = 1313; ///< 1313..1315
inline constexpr int ID_ACTOR1_TIME = 1316;
inline constexpr int ID_ACTOR2_TIME = 1317;
inline constexpr int kActorButtons = 3;

/// The values a field may take.
struct SpinRange {
    int min = 0;
    int max = 0;
    bool contains(int value) const { return value >= min && value <= max; }
};

/// How a spin button's field is stored.
enum class SpinStore : std::uint8_t {
    Bcd,  ///< one byte, two BCD digits; 0xAA is no value
    Byte, ///< one byte, binary
    Le16, ///< two bytes, little-endian
};

/// A spin button and its field in a block.
struct SpinField {
    int controlId;
    std::size_t offset;
    SpinStore store;
    SpinRange range;
};

inline constexpr SpinField kContactSpins[] = {
    {ID_SENSOR_START_HOUR, ConstControlContactBlock::kSensorStartHour, SpinStore::Bcd, {0, 23}},
    {ID_SENSOR_START_MINUTE, ConstControlContactBlock::kSensorStartMinute, SpinStore::Bcd, {0, 59}},
    {ID_SENSOR_END_HOUR, ConstControlContactBlock::kSensorEndHour, SpinStore::Bcd, {0, 23}},
    {ID_SENSOR_END_MINUTE, ConstControlContactBlock::kSensorEndMinute, SpinStore::Bcd, {0, 59}},
    {ID_ACTOR1_TIME, ConstControlContactBlock::kActor1Time, SpinStore::Le16, {0, 999}},
    {ID_ACTOR2_TIME, ConstControlContactBlock::kActor2Time, SpinStore::Le16, {0, 999}},
};

/// What the spin shows for the field's bytes in block: BCD through BcdToNumber (255 for no
/// value), the others as numbers, whether or not they lie in the field's range.
int SpinShownValue(const SpinField& field, std::span<const std::uint8_t> block);

/// The range the spin needs to show shown: the field's range, stretched to shown when that lies
/// outside it.
SpinRange ShownSpinRange(const SpinRange& field, int shown);

/// The value a user's change of the spin stores: value itself inside the field's range; a value
/// beyond it (the spin still stretched to a stored value its field cannot hold) becomes the
/// nearest end of the range.
int SpinStoredValue(const SpinRange& field, int value);

/// Writes a user's change into the field's bytes in block and returns the value stored.
int StoreSpinValue(const SpinField& field, std::span<std::uint8_t> block, int value);

/// The bytes the control-contact page of an exchange shows: its whole block.
std::vector<std::uint8_t> ControlContactShownBytes(const ConstCfgImage& cfg, Exchange exchange);

} // namespace orvel

/*
 * String constants shared by the parameter table, the state restore and the change handler, which
 * match a parameter by comparing this text.
 */
#pragma once

// The parameter identifiers, declared once. Their order is the host-visible parameter index.
namespace ParameterIds
{
// These texts also key the entries of saved states, so a changed spelling stops older states from
// matching.
inline constexpr const char* delayTime = "delayTimeId";
inline constexpr const char* delayTimeMs = "delayTimeMsId";
inline constexpr const char* delayFeel = "delayFeelId";
inline constexpr const char* delayFeedback = "delayFeedbackId";
inline constexpr const char* delayPingPong = "delayPingPongId";
inline constexpr const char* delayFlavor = "delayFlavorId";
inline constexpr const char* delayDucking = "delayDuckingId";
inline constexpr const char* delayDryOut = "delayDryOutId";
inline constexpr const char* delayWetOut = "delayWetOutId";
inline constexpr const char* backgroundTheme = "backgroundThemeId";

// The restore loop dereferences the parameter found for each entry, so each needs a registered
// row.
inline constexpr const char* all[] = {delayTime,    delayTimeMs,   delayFeel,   delayFeedback, delayPingPong,
                                      delayFlavor,  delayDucking,  delayDryOut, delayWetOut,   backgroundTheme};
inline constexpr int count = 10;
} // namespace ParameterIds

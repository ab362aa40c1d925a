#pragma once
// The numbers of the program's pictures (drawn by app/Images), shared by the windows and the
// dialogs that show them.

namespace vantrel::dialogs {

// The main picture list: commands, the activity light, sensor and alarm marks.
enum TMainPicture : int {
    picSensorFine = 0,
    picSensorError = 1,
    picStop = 2,
    picStart = 3,
    picPause = 4,
    picLedIdle = 5,
    picLedReading = 6,
    picLedPaused = 7,
    picSavePicture = 9,
    picAlarmOption = 10,
    picOptions = 11,
    picLog = 12,
    picExit = 14,
    picManager = 15,
    picSound = 16,
    picHelp = 19,
    picPrint = 22,
    picHighAlarm = 23,
    picLowAlarm = 24,
    picLowPortBit = 25,
    picHighPortBit = 26,
    picLowSwitch = 27,
    picHighSwitch = 28,
    picLedConverting = 29,
    picJournal = 31,
    picChart = 32,
    picAbout = 33,
    picSensorWarning = 34, // readings fail too often
};

// The thermometer picture list: a reading's sign, its alarm, and the extremes of a log.
enum TThermoPicture : int {
    thermoFailed = 0,
    thermoAboveZero = 1,
    thermoBelowZero = 2,
    thermoHighAlarm = 3,
    thermoLowAlarm = 4,
    thermoLogMaximum = 5,
    thermoLogMinimum = 6,
    thermoAtZero = 7,
};

} // namespace vantrel::dialogs

#pragma once
// The links from a sensor to the switch or port bit that acts on its alarms live in memory only.
// After the lists are loaded they are restored from the switches' owner words, and actions that
// point at a port or switch that is gone are dropped.

namespace vantrel::devices {

class TSensorList;
class TSwitchList;
class TPortList;

// Forgets every sensor's actuator references (they are meaningless after loading).
void ClearActuators(TSensorList& Sensors);
// For each switch whose MaxOwner/MinOwner names a sensor (1-based), that sensor's
// MaxActuator/MinActuator becomes the switch and its action 1; an owner that names no sensor
// becomes -1. Then every sensor's port action whose address is not in the port list, and every
// action 1 without a switch, becomes 0.
void RebuildActuators(TSensorList& Sensors, TSwitchList& Switches, const TPortList& Ports);

} // namespace vantrel::devices

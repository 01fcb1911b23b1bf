// The driver commands that the headless room's other files define, each file its own list. The
// driver's command table puts them after its built-in ones, in the order it names them, so the
// table (and `help`) is the same in every program whatever its link order.
#pragma once

#include <vector>

#include "host/headless/driver.h"

namespace vk {

std::vector<DriverCommandSpec> loadCommands();     // load_command.cpp
std::vector<DriverCommandSpec> kitCommands();      // kit_commands.cpp
std::vector<DriverCommandSpec> physicsCommands();  // physics_commands.cpp
std::vector<DriverCommandSpec> gizmoCommands();    // gizmo_command.cpp
std::vector<DriverCommandSpec> serviceCommands();  // service_commands.cpp
std::vector<DriverCommandSpec> uiCommands();       // ui_commands.cpp
std::vector<DriverCommandSpec> playerCommands();   // player_commands.cpp
std::vector<DriverCommandSpec> sceneCommands();    // scene_commands.cpp
std::vector<DriverCommandSpec> faultCommands();    // fault_commands.cpp
std::vector<DriverCommandSpec> recordCommands();   // record_commands.cpp

// A `gizmo ...` trace line for every shape of each frame's debug drawing (--trace-gizmos).
void installGizmoTrace(Engine& e);  // gizmo_command.cpp

}  // namespace vk

/*
 * Assembles the XML text of a movement configuration from small lambdas that write actuators,
 * command mappings and the list of mappings each entity type uses. The parts refer to one another
 * by name: an entity type lists command mappings, a mapping names its actuator, and an actuator
 * names behaviours or another actuator. A name changed in one place must therefore be changed
 * wherever it is referred to.
 */
#ifndef VESK_TESTS_VESKMOVE2_SUPPORT_GAMECONFIG_H
#define VESK_TESTS_VESKMOVE2_SUPPORT_GAMECONFIG_H

// A movement configuration as a game would write it: entity types 0 and 1 go to positions
// without inertia, type 2 with inertia, all over an inverse actuator that keeps off walls and
// other entities; all idle, wait and turn, and stand idle when they follow (the group tests
// need a FOLLOW mapping only). One formation: "ring", a circle of radius 2, ID 1.

#include <string>

namespace VeskTest {

inline std::string gameConfig() {
    // Both GOTO_POSITION mappings, "glide" and "roll", get this same block, so the types that use
    // them differ in the actuator and not in distances or radius.
    std::string const steering =
        "<parameters><behaviour name=\"AVOID_BLOCKED_LAND\"><wall_dist>1</wall_dist></behaviour>"
        "<behaviour name=\"AVOID_ENTITIES\"><sensor_radius>2</sensor_radius></behaviour>"
        "<behaviour name=\"GOTO_POSITION\"><point_reached_distance>0.3</point_reached_distance></behaviour>"
        "</parameters>";
    // Writes an actuator with a single behaviour and no inertia, as idling, waiting and turning
    // need no steering.
    auto plain = [](std::string const& name, std::string const& behaviour) {
        return "<actuator name=\"" + name + "\"><type>MOVE_WITHOUT_INERTIA</type><entries><behaviour>" + behaviour +
               "</behaviour></entries></actuator>";
    };
    // `parameters` is inserted as it stands, either a whole parameters element or an empty string
    // for a mapping that has none.
    auto mapping = [](std::string const& name, std::string const& type, std::string const& actuator,
                      std::string const& parameters) {
        return "<command_actuator_mapping name=\"" + name + "\"><id>0</id><type>" + type + "</type><actuator>" +
               actuator + "</actuator>" + parameters + "</command_actuator_mapping>";
    };
    // Gives an entity type the four common mappings and one for going to a position: uses(2,
    // "roll") lists idle, wait, turn, follow and roll. Each name must match a mapping written in
    // the commands section at the end.
    auto uses = [](int typeID, std::string const& goTo) {
        std::string text = "<mapping><entity_type_id>" + std::to_string(typeID) + "</entity_type_id><commands>";
        for (char const* name : {"idle", "wait", "turn", "follow"}) {
            text += std::string("<command_actuator_mapping>") + name + "</command_actuator_mapping>";
        }
        return text + "<command_actuator_mapping>" + goTo + "</command_actuator_mapping></commands></mapping>";
    };
    // A GOTO_POSITION command for type 2 runs through the mapping "roll" to the actuator "roll",
    // which wraps "steer" and its three behaviours. No mapping names "steer" itself; it is reached
    // through "glide" or "roll". Those two names each stand for both a mapping and an actuator.
    return "<vesk_movement><movement_config><behaviours>"
           "<behaviour>IDLE</behaviour><behaviour>WAIT</behaviour><behaviour>TURN</behaviour>"
           "<behaviour>GOTO_POSITION</behaviour><behaviour>AVOID_BLOCKED_LAND</behaviour>"
           "<behaviour>AVOID_ENTITIES</behaviour></behaviours><actuators>" +
           plain("idle", "IDLE") + plain("wait", "WAIT") + plain("turn", "TURN") +
           "<actuator name=\"steer\"><type>INVERSE</type><entries><behaviour>AVOID_BLOCKED_LAND</behaviour>"
           "<behaviour>AVOID_ENTITIES</behaviour><behaviour>GOTO_POSITION</behaviour></entries></actuator>"
           "<actuator name=\"glide\"><type>MOVE_WITHOUT_INERTIA</type><entries><actuator>steer</actuator></entries>"
           "</actuator><actuator name=\"roll\"><type>MOVE_WITH_INERTIA</type><entries><actuator>steer</actuator>"
           "</entries></actuator></actuators></movement_config><mappings><command_mappings>" +
           uses(0, "glide") + uses(1, "glide") + uses(2, "roll") +
           "</command_mappings><alternate_commands/></mappings><entity_types/><formations>"
           "<formation><name>ring</name><type>CIRCLE</type><id>1</id><radius>2</radius></formation></formations>"
           "<commands>" +
           mapping("idle", "IDLE", "idle", "") + mapping("wait", "WAIT", "wait", "") +
           mapping("turn", "TURN", "turn", "") + mapping("follow", "FOLLOW", "idle", "") + mapping("glide", "GOTO_POSITION", "glide", steering) +
           mapping("roll", "GOTO_POSITION", "roll", steering) + "</commands></vesk_movement>";
}

}  // namespace VeskTest

#endif

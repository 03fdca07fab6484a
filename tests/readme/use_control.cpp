// veskcontrol: a door as a state machine, loaded from an FSM set text, opened by an event,
// calling back into the host.
#include <vesk/common/interface.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>
#include <vesk/control/interface.h>

#include <cstdio>
#include <cstring>

using namespace VESK;

// An FSM set as the editor writes it: the host function it calls, states, events, transitions.
char const* const DOOR_SET = R"(<fsmset name="doors" version="1">
  <functions>
    <function><name>Say</name><returntype>void</returntype><signature><type>String</type></signature></function>
  </functions>
  <fsm name="Door">
    <variables/>
    <states><state name="Closed"/><state name="Open"/></states>
    <startstate>Closed</startstate>
    <events><event name="push"/></events>
    <transitions>
      <transition>
        <type>event</type><event>push</event><probability>1</probability>
        <sourcestate>Closed</sourcestate><destinationstate>Open</destinationstate>
        <commands>
          <command type="callFunc" name="Say"><arg datatype="String" expressiontype="value"><value>creak</value></arg></command>
        </commands>
      </transition>
    </transitions>
  </fsm>
</fsmset>)";

void say(Common::BasicString<char> const& text) { std::printf("the door says %s\n", text.getCString()); }

int main() {
    Common::Interface::initLibrary();
    // The host's files, random numbers and debugger. Files and debugger may be empty (no
    // files then: this set comes from memory). The random numbers choose among the
    // transitions of one event: the base class is the kit's own generator.
    Control::Interface::initLibrary(Common::SharedPtr<Common::Callback::FileIOCallback>(),
                                    Common::SharedPtr<Common::Callback::MathCallback>(
                                        new Common::Callback::MathCallback()),
                                    Common::SharedPtr<Control::Callback::DebugCallback>(),
                                    Common::SharedPtr<Common::Reflection::Datatype::DatatypeManager>());
    Control::FSMManager* manager = Control::Interface::getFSMManager();
    Control::FSMSetID set;
    {
        // A stream's memory is the common library's: it goes before that library closes.
        Common::Memory::MemoryStream text("doors.xml", 4096);
        text.write(DOOR_SET, std::strlen(DOOR_SET));
        text.seek(0, Common::IO::Stream::SORIGIN_BEGIN);
        set = manager->loadFSMSet(&text);
    }
    manager->registerFunctionForSet(set, "Say", &say);  // before the instances are made
    Control::FSMInstanceID id = manager->instantiateFSM(manager->getFSMID(set, "Door"));
    Control::FSMInstance* door = manager->getFSMInstance(id);
    door->startFSM();
    door->handleEvent(manager->getEventID(set, "push"));
    manager->update(16);  // every frame, with the game time in ms
    std::printf("the door is %s\n", door->getCurrentStateName().getCString());
    int const result = door->getCurrentStateName() == "Open" ? 0 : 1;
    manager->removeFSMInstance(id);  // every instance goes before the library closes
    Control::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    return result;
}

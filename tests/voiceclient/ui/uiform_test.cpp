// Windows, controls, actions and the dialogs of the headless window runtime.

#include "codecs/acmdriver.h"
#include "ui/dialogresponder.h"
#include "ui/keystateprovider.h"
#include "ui/uiaction.h"
#include "ui/uicontrol.h"
#include "ui/uifiledialog.h"
#include "ui/uiform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::VoiceClient;

namespace {

/// Every value of the uniform state API of `control`, as one line.
std::string stateOf(UiControl& control) {
    // The comma between items depends on the text gathered so far, so it suits only items that are
    // not blank, as in these tests.
    std::string items;
    for (std::string const& item : control.getItems()) {
        items += (items.empty() ? "" : ",") + item;
    }
    std::string panels;
    for (unsigned i = 0; i < control.getPanelCount(); ++i) {
        // The comma depends on the index and not on the gathered text, so blank panels stay
        // countable: three panels with only the middle one set give ",Talking,".
        panels += (i == 0 ? "" : ",") + control.getPanelText(i);
    }
    // A bool is promoted to int by std::to_string, so the flags print as 0 or 1, which is how the
    // expected rows spell them.
    return "text=" + control.getText() + " enabled=" + std::to_string(control.getEnabled()) +
           " visible=" + std::to_string(control.getVisible()) + " state=" + std::to_string(control.getState()) +
           " items=" + items + " index=" + std::to_string(control.getItemIndex()) +
           " position=" + std::to_string(control.getPosition()) + "/" + std::to_string(control.getMax()) +
           " panels=" + panels;
}

/// Counts the events of a control.
struct Events {
    // Both handlers capture this, so the object must stay where it is and outlive any event of its
    // control. The tests declare it after the control or its form.
    explicit Events(UiControl& control) {
        control.setOnClick([this](UiControl&) { ++clicks; });
        control.setOnChange([this](UiControl&) { ++changes; });
    }
    int clicks = 0;
    int changes = 0;
};

}  // namespace

// Six kinds are filled through the setters that suit them and then read back through one common
// set of getters. A value that leaked into a neighbouring property would show up in that control's
// row.
TEST(UiControl, EachKindShowsItsOwnValuesThroughTheSameState) {
    UiForm form("c_form_test");
    UiControl& edit = form.addControl(UI_EDIT, "c_edit");
    edit.setText("17900");
    UiControl& box = form.addControl(UI_COMBO_BOX, "c_combo");
    box.setItems({"UDP", "TCP"});
    // Selecting an index also decides the text: index 1 of UDP, TCP makes getText answer "TCP",
    // though setText was not called.
    box.setItemIndex(1);
    UiControl& bar = form.addControl(UI_PROGRESS_BAR, "c_bar");
    // The maximum has to be raised first. A position is cut to the current maximum, which starts
    // at 100, so 149 would otherwise end up as 100.
    bar.setMax(300);
    bar.setPosition(149);
    UiControl& status = form.addControl(UI_STATUS_BAR, "c_status");
    status.setPanelCount(3);
    status.setPanelText(1, "Talking");
    // Three panels have the indexes 0 to 2, so a write to 3 must be ignored without adding a
    // panel.
    status.setPanelText(3, "no such panel");
    UiControl& check = form.addControl(UI_CHECK_BOX, "c_check");
    check.setText("Enable");
    check.setChecked(true);
    UiControl& label = form.addControl(UI_LABEL, "c_label");
    label.setText("SD: DSP");
    label.setVisible(false);

    struct Case {
        char const* name;
        char const* state;
    };
    // Properties a kind was not given keep their defaults in the row: index -1 for no selection
    // and position 0 of 100.
    for (Case const& c : std::vector<Case>{
             {"c_edit", "text=17900 enabled=1 visible=1 state=0 items= index=-1 position=0/100 panels="},
             {"c_combo", "text=TCP enabled=1 visible=1 state=0 items=UDP,TCP index=1 position=0/100 panels="},
             {"c_bar", "text= enabled=1 visible=1 state=0 items= index=-1 position=149/300 panels="},
             {"c_status", "text= enabled=1 visible=1 state=0 items= index=-1 position=0/100 panels=,Talking,"},
             {"c_check", "text=Enable enabled=1 visible=1 state=1 items= index=-1 position=0/100 panels="},
             {"c_label", "text=SD: DSP enabled=1 visible=0 state=0 items= index=-1 position=0/100 panels="}}) {
        SCOPED_TRACE(c.name);
        UiControl* const control = form.findControl(c.name);
        // The pointer is dereferenced next, so a failed lookup has to end the test here.
        ASSERT_NE(nullptr, control);
        EXPECT_EQ(&form, control->getForm());
        EXPECT_EQ(c.state, stateOf(*control));
    }
    // Names are matched with their case: "c_edit" exists, "C_EDIT" does not.
    EXPECT_EQ(nullptr, form.findControl("C_EDIT"));
    EXPECT_EQ(6u, form.getControls().size());
}

TEST(UiControl, KeepsValuesWithinTheirLimits) {
    UiControl bar(UI_PROGRESS_BAR, "bar");
    // No maximum was set, so the default of 100 applies and 500 is cut to it; below, -3 is raised
    // to 0.
    bar.setPosition(500);
    EXPECT_EQ(100, bar.getPosition());
    bar.setPosition(-3);
    EXPECT_EQ(0, bar.getPosition());
    bar.setPosition(80);
    // Lowering the maximum pulls the position along, here from 80 to 50, so the position never
    // lies beyond the new end.
    bar.setMax(50);
    EXPECT_EQ(50, bar.getPosition());

    UiControl list(UI_LIST_BOX, "list");
    list.setItems({"a", "b"});
    // Two items allow the indexes 0 and 1. A refused index is reported by the return value.
    EXPECT_FALSE(list.setItemIndex(2));
    EXPECT_FALSE(list.setItemIndex(-2));
    EXPECT_TRUE(list.setItemIndex(1));
    // On a list, setText selects the item with that text, which moves the index from 1 back to 0.
    // A text that matches no item clears the selection, so getText answers an empty string and not
    // "zz".
    list.setText("a");
    EXPECT_EQ(0, list.getItemIndex());
    list.setText("zz");
    EXPECT_EQ(-1, list.getItemIndex());
    EXPECT_EQ("", list.getText());

    UiControl rich(UI_RICH_EDIT, "rich");
    // The limit counts UTF-16 units, not characters. The emoji takes two units as a surrogate
    // pair, so a limit of 4 leaves room for it and "ab".
    rich.setMaxLength(4);
    rich.setWideText(u"\U0001F600abcd");  // a pair and three more units fit
    EXPECT_EQ(u"\U0001F600ab", rich.getWideText());
    // UTF-8 input is measured in UTF-16 units as well: the umlaut is two bytes but one unit, so
    // four letters remain, which are five bytes when read back.
    rich.setText("h\xC3\xB6ren");
    EXPECT_EQ(u"h\u00F6re", rich.getWideText());
    EXPECT_EQ("h\xC3\xB6re", rich.getText());
}

TEST(UiControl, UserActionsRaiseEventsAndProgrammaticChangesDoNot) {
    UiControl check(UI_CHECK_BOX, "check");
    Events checkEvents(check);
    check.setChecked(true);
    check.setState(UI_GRAYED);
    EXPECT_EQ(0, checkEvents.clicks);

    // The state was left grayed above, so the click sequence needs a known start.
    check.setState(UI_UNCHECKED);
    std::string states;
    for (int i = 0; i < 3; ++i) {
        check.click();
        states += std::to_string(check.getState());
    }
    EXPECT_EQ("101", states);  // two states without grayed
    check.setAllowGrayed(true);
    check.setState(UI_UNCHECKED);
    states.clear();
    for (int i = 0; i < 3; ++i) {
        check.click();
        states += std::to_string(check.getState());
    }
    EXPECT_EQ("210", states);  // unchecked, grayed, checked, unchecked
    // Three clicks in each of the two loops make 6; the setState calls in between added nothing.
    EXPECT_EQ(6, checkEvents.clicks);

    UiControl combo(UI_COMBO_BOX, "combo");
    Events comboEvents(combo);
    combo.setItems({"Off", "Use DSP Detectors"});
    combo.setItemIndex(0);
    EXPECT_EQ(0, comboEvents.changes);
    // choose stands for the user's pick and raises a change, unlike setItemIndex above. Index 2 is
    // past the two items, so it is refused and raises none.
    EXPECT_TRUE(combo.choose(1));
    EXPECT_FALSE(combo.choose(2));
    EXPECT_EQ(1, comboEvents.changes);

    // A disabled control refuses user input and raises no event, so both counters must stay where
    // they were.
    combo.setEnabled(false);
    check.setEnabled(false);
    EXPECT_FALSE(combo.choose(0));
    EXPECT_FALSE(check.click());
    EXPECT_EQ(1, comboEvents.changes);
    EXPECT_EQ(6, checkEvents.clicks);
    // An edit offers no items, so there is nothing to choose even at index 0.
    EXPECT_FALSE(UiControl(UI_EDIT, "edit").choose(0));
}

TEST(UiControl, AButtonFollowsItsActionAndEndsAModalForm) {
    UiForm form("c_form_main");
    auto connect = std::make_shared<UiAction>("a_cln_connect", "&Connect");
    int executed = 0;
    connect->setOnExecute([&executed](UiAction&) { ++executed; });
    UiControl& button = form.addControl(UI_BUTTON, "c_button_connect");
    Events buttonEvents(button);
    // Once an action is linked, the button answers with the action's caption in place of its own
    // text.
    button.setText("ignored while linked");
    button.setAction(connect);
    EXPECT_EQ("&Connect", button.getText());
    // The click goes to the action instead of the button's own click handler: one execution, no
    // click event.
    EXPECT_TRUE(button.click());
    EXPECT_EQ(1, executed);
    EXPECT_EQ(0, buttonEvents.clicks);

    // The button is changed only through its action here. It must follow at once, so the link is
    // live and not a copy taken by setAction.
    connect->setEnabled(false);
    connect->setCaption("&Connecting");
    EXPECT_FALSE(button.getEnabled());
    EXPECT_EQ("&Connecting", button.getText());
    // Both ways in are closed while the action is disabled, the button's click and the action's
    // own execute, so the count stays at 1.
    EXPECT_FALSE(button.click());
    EXPECT_FALSE(connect->execute());
    EXPECT_EQ(1, executed);

    UiControl& ok = form.addControl(UI_BUTTON, "c_button_ok");
    // A click hands the button's modal result to the form that owns it, even though showModal was
    // not called here.
    ok.setModalResult(UI_MR_OK);
    ok.click();
    EXPECT_EQ(UI_MR_OK, form.getModalResult());
}

TEST(UiForm, KeepsItsBoundsAboveTheMinimumSize) {
    UiForm form("c_crcForm_main", "QEL");
    form.setBounds(10, 20, 300, 200);
    // Setting a minimum also grows a form that is already smaller: 300 x 200 becomes 454 x 380,
    // while left and top stay.
    form.setMinSize(454, 380);
    UiBounds bounds = form.getBounds();
    EXPECT_EQ("10 20 454 380", std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
                                    std::to_string(bounds.width) + " " + std::to_string(bounds.height));
    // One pixel above the minimum width is kept as given, so the limit itself is not rounded up.
    form.setBounds(100, 100, 455, 410);
    bounds = form.getBounds();
    EXPECT_EQ(455, bounds.width);
    EXPECT_EQ(410, bounds.height);
    form.setBounds(0, 0, 1, 1);
    EXPECT_EQ(454, form.getBounds().width);

    form.setWindowState(UI_WS_MAXIMIZED);
    EXPECT_EQ(UI_WS_MAXIMIZED, form.getWindowState());
    // A value that is not accepted as a window state leaves the earlier state in place.
    form.setWindowState(static_cast<UiWindowState>(7));
    EXPECT_EQ(UI_WS_MAXIMIZED, form.getWindowState());
    EXPECT_EQ("QEL", form.getCaption());
}

TEST(UiForm, ShowsAndClosesWithItsEvents) {
    UiForm form("c_form");
    std::string events;
    form.setOnShow([&events](UiForm&) { events += "show "; });
    // The handler records whether the form is still visible, so "close " in the result proves that
    // the event comes before the form is hidden.
    form.setOnClose([&events](UiForm& sender) { events += sender.getVisible() ? "close " : "close-hidden "; });
    EXPECT_FALSE(form.getVisible());
    form.show();
    // Showing a form that is already visible must not raise the event again, so "show" appears
    // once in the result.
    form.show();
    EXPECT_TRUE(form.getVisible());
    form.close();
    EXPECT_FALSE(form.getVisible());
    EXPECT_EQ("show close ", events);
}

namespace {

/// Answers every dialog as a test tells it, and logs what it was asked.
class ScriptedResponder : public DialogResponder {
public:
    // Cancel differs from the OK of the default responder, so the result tells which of the two
    // answered.
    int answerMessageBox(std::string const& caption, std::string const& text) override {
        log += "box " + caption + ": " + text + "\n";
        return UI_ID_CANCEL;
    }
    // "modal" is logged only if the form is modal and visible during this very call. A name that
    // no control bears clicks nothing, and showModal then ends with Cancel.
    void answerModalForm(UiForm& form) override {
        log += "form " + form.getName() + (form.isModal() && form.getVisible() ? " modal" : "") + "\n";
        if (UiControl* const button = form.findControl(clickOnForm)) {
            button->click();
        }
    }
    bool answerFileDialog(UiFileDialog& dialog) override {
        log += "file " + dialog.getTitle() + "\n";
        dialog.setFileName("/tmp/chosen");
        return true;
    }
    // The log holds only whether there was more than one choice, so it does not depend on how many
    // formats are registered. The list must not be empty, because back() needs an element.
    bool answerFormatChooser(std::string const& title, std::vector<AcmFormatChoice> const& choices,
                             WaveFormat& format) override {
        log += "chooser " + title + " " + std::to_string(choices.size() > 1) + "\n";
        format = choices.back().format;
        return true;
    }
    // The font goes both ways: the caller's value is logged before the answer replaces it.
    bool answerFontDialog(UiFont& font) override {
        log += "font " + font.name + " " + std::to_string(font.size) + "\n";
        font = UiFont{"DejaVu Sans Mono", 12, UI_FONT_BOLD | UI_FONT_ITALIC};
        return true;
    }

    // May be changed between two dialogs, as it is read anew for each form.
    std::string clickOnForm;
    std::string log;
};

/// Installs a responder for one test.
struct ResponderScope {
    // The responder is shared by the whole process. Resetting it in the destructor also covers a
    // test that an ASSERT leaves early, so later tests meet the default again.
    explicit ResponderScope(std::shared_ptr<DialogResponder> responder) { setDialogResponder(std::move(responder)); }
    ~ResponderScope() { setDialogResponder(nullptr); }
};

}  // namespace

TEST(DialogResponder, TheDefaultAnswersAtOnceAndOnlyMessageBoxesWithOk) {
    // The default writes a message box to stderr as "caption: text", so the capture has to begin
    // before the call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(UI_ID_OK, showMessageBox("About QEL voice client", "Tolvar QEL voice client"));
    EXPECT_EQ("About QEL voice client: Tolvar QEL voice client\n", testing::internal::GetCapturedStderr());

    UiForm form("c_form");
    UiControl& ok = form.addControl(UI_BUTTON, "c_button_ok");
    ok.setModalResult(UI_MR_OK);
    // The form has an OK button, but nobody clicks it, so the result is Cancel. Both flags must be
    // dropped again by the time showModal returns.
    EXPECT_EQ(UI_MR_CANCEL, form.showModal());
    EXPECT_FALSE(form.getVisible());
    EXPECT_FALSE(form.isModal());

    UiFileDialog open("c_openDialog_lib");
    // A dialog that is not answered returns false and leaves the caller's value alone; the format
    // and the font below are held to the same rule.
    open.setFileName("keep");
    EXPECT_FALSE(open.execute());
    EXPECT_EQ("keep", open.getFileName());

    WaveFormat format = WaveFormat::pcm(8000, 16, 1);
    EXPECT_FALSE(chooseFormat("Select recording format", format));
    EXPECT_EQ(WaveFormat::pcm(8000, 16, 1), format);

    UiFont font{"DejaVu Sans", 9, UI_FONT_UNDERLINE};
    EXPECT_FALSE(chooseFont(font));
    EXPECT_EQ((UiFont{"DejaVu Sans", 9, UI_FONT_UNDERLINE}), font);
}

TEST(DialogResponder, AnInstalledResponderAnswersEveryDialog) {
    auto responder = std::make_shared<ScriptedResponder>();
    ResponderScope const scope(responder);
    EXPECT_EQ(UI_ID_CANCEL, showMessageBox("Information", "This device has no mixer."));

    UiForm form("c_form_save");
    form.addControl(UI_BUTTON, "c_button_ok").setModalResult(UI_MR_OK);
    EXPECT_EQ(UI_MR_CANCEL, form.showModal());  // the responder clicked nothing
    // The same form is shown a second time, so the Cancel of the first round must not stick to it.
    responder->clickOnForm = "c_button_ok";
    EXPECT_EQ(UI_MR_OK, form.showModal());
    EXPECT_FALSE(form.getVisible());

    UiFileDialog open("c_openDialog_lib");
    open.setTitle("Select plugin library");
    EXPECT_TRUE(open.execute());
    EXPECT_EQ("/tmp/chosen", open.getFileName());

    WaveFormat format = WaveFormat::pcm(8000, 16, 1);
    EXPECT_TRUE(chooseFormat("Select recording format", format));
    EXPECT_EQ(WaveFormat::gsm610(), format);  // the registry's last format

    UiFont font{"DejaVu Sans", 9, 0};
    EXPECT_TRUE(chooseFont(font));
    EXPECT_EQ((UiFont{"DejaVu Sans Mono", 12, UI_FONT_BOLD | UI_FONT_ITALIC}), font);

    // The lines prove the order of the dialogs and what each was asked. The 1 after the chooser's
    // title means more than one choice, and the font line carries the font passed in.
    EXPECT_EQ("box Information: This device has no mixer.\n"
              "form c_form_save modal\n"
              "form c_form_save modal\n"
              "file Select plugin library\n"
              "chooser Select recording format 1\n"
              "font DejaVu Sans 9\n",
              responder->log);
}

TEST(KeyStateProvider, NoKeyIsDownUnlessAProviderSaysSo) {
    EXPECT_FALSE(getKeyStateProvider()->isKeyDown(UI_KEY_CONTROL));
    EXPECT_FALSE(getKeyStateProvider()->isKeyDown('T'));

    // The override is private, which does no harm, as calls go through the public function of the
    // base class.
    class ControlHeld : public KeyStateProvider {
        bool isKeyDown(int keyCode) override { return keyCode == UI_KEY_CONTROL; }
    };
    setKeyStateProvider(std::make_shared<ControlHeld>());
    EXPECT_TRUE(getKeyStateProvider()->isKeyDown(UI_KEY_CONTROL));
    EXPECT_FALSE(getKeyStateProvider()->isKeyDown(UI_KEY_SHIFT));
    // Null brings back the default provider instead of leaving none, so the next call can still
    // use the returned pointer.
    setKeyStateProvider(nullptr);
    EXPECT_FALSE(getKeyStateProvider()->isKeyDown(UI_KEY_CONTROL));
}

TEST(UiControl, AHostReadsControlsWhileTheWindowsThreadChangesThem) {
    UiForm form("c_form");
    UiControl& status = form.addControl(UI_STATUS_BAR, "c_statusBar_main");
    // Set before the thread starts, so that panel 2 exists for the reader from its first pass on.
    status.setPanelCount(3);
    UiControl& chat = form.addControl(UI_RICH_EDIT, "c_re_chat");
    std::thread window([&] {
        for (int i = 0; i < 2000; ++i) {
            status.setPanelText(2, "Received/Sent:  " + std::to_string(i) + " / 0 packets.");
            // i % 7 is at most 6, so the longest text is 5 + 6 = 11 letters, the bound checked by
            // the reader.
            chat.setWideText(u"line " + std::u16string(static_cast<std::size_t>(i % 7), u'x'));
        }
    });
    for (int i = 0; i < 2000; ++i) {
        std::string const panel = status.getPanelText(2);
        // The reader may come before the first write, hence the empty case. After that the 16
        // letters of the prefix must be whole, so a half-written text would fail.
        EXPECT_TRUE(panel.empty() || panel.compare(0, 16, "Received/Sent:  ") == 0) << panel;
        EXPECT_LE(chat.getText().size(), 11u);
    }
    // The thread uses references to locals of this test, so it must end before they do; only then
    // is the last value, 1999, certain.
    window.join();
    EXPECT_EQ("Received/Sent:  1999 / 0 packets.", status.getPanelText(2));
}

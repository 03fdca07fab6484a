#ifndef VESK_VOICECLIENT_UI_UIFILEDIALOG_H
#define VESK_VOICECLIENT_UI_UIFILEDIALOG_H

#include "api.h"

#include <string>

namespace VESK {
namespace VoiceClient {

/// Whether a file dialog picks a file to open or a name to save to.
enum UiFileDialogKind {
    UI_OPEN_DIALOG,
    UI_SAVE_DIALOG,
};

/// A file dialog of the headless window runtime. execute() hands it to the current
/// DialogResponder, which may set the file name and answers OK or Cancel (Cancel by default):
///
///     UiFileDialog open("c_openDialog_lib");
///     open.setTitle("Select plugin library");
///     if (open.execute()) { load(open.getFileName()); }
///
/// Threads: one thread at a time (the window's).
class TOLVARVOICE_API UiFileDialog {
public:
    explicit UiFileDialog(std::string name, UiFileDialogKind kind = UI_OPEN_DIALOG)
        : mName(std::move(name)), mKind(kind) {}

    std::string const& getName() const { return mName; }
    UiFileDialogKind getKind() const { return mKind; }
    std::string const& getTitle() const { return mTitle; }
    void setTitle(std::string const& title) { mTitle = title; }
    /// Pairs of a description and a pattern, separated by "|": "Text (*.txt)|*.txt".
    std::string const& getFilter() const { return mFilter; }
    void setFilter(std::string const& filter) { mFilter = filter; }
    std::string const& getDefaultExt() const { return mDefaultExt; }
    void setDefaultExt(std::string const& ext) { mDefaultExt = ext; }
    /// The file shown at first, and the one chosen after an OK.
    std::string const& getFileName() const { return mFileName; }
    void setFileName(std::string const& fileName) { mFileName = fileName; }

    /// Shows the dialog through the current DialogResponder. Returns true for OK.
    bool execute();

private:
    std::string const mName;
    UiFileDialogKind const mKind;
    std::string mTitle;
    std::string mFilter;
    std::string mDefaultExt;
    std::string mFileName;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif

#pragma once
// Saving on the touch variant: the save folder named once through the
// text-input dialog and remembered in three name files, the picture named at
// each save, and the export into the folder with a notice of what it did.
// The touch strip (dctrl) hosts it: it receives the dialog's answers and runs
// the export on its timer once the controls have hidden; the save bar asks
// for the picture's name.

#include <string>

#include "core/app.h"

namespace saving {

// ---- The dialogs' words ----

inline constexpr const char* kPictureNamePrompt = "Name your picture";
inline constexpr const char* kFolderNamePrompt = "Name your folder";
inline constexpr const char* kSaveCaption = "Save";
inline constexpr const char* kCancelCaption = "Cancel";

// ---- Names the user types ----

// Whether a typed folder or picture name keeps the file inside its folder: not
// empty, not "." or "..", and without "/", "\" or a NUL. Anything else (blanks,
// any other Unicode) is used as typed, within the rules below.
bool usable_name(const std::string& name);
// The words of the notice that refuses a name usable_name() refuses.
std::string refused_name_text(const std::string& name);

// Which file system's rules a name must keep.
enum class NameRules { Posix, Windows };
#ifdef _WIN32
inline constexpr NameRules kSystemNameRules = NameRules::Windows;
#else
inline constexpr NameRules kSystemNameRules = NameRules::Posix;
#endif
// Why `on_disk` (a folder's name, or a picture's name with ".png") cannot be made
// under `rules`; "" when it can. Windows keeps the device names (CON, NUL, COM1 ...,
// with any ending), names ending in a dot or a blank, and the characters
// * ? < > | " : and those below 32 for itself.
std::string system_name_refusal(const std::string& on_disk, NameRules rules);
// Whether `name` is the name of one of the program's own files in its storage (the
// name files, the counters, the sketch's canvas and starting picture), in any case:
// a folder or picture of that name would take its place.
bool program_file_name(const std::string& name);
// The words of the notice that refuses a name, or "" when it may be used:
// `on_disk` as above, `in_storage` when it lands among the program's own files.
std::string name_refusal_text(const std::string& typed, const std::string& on_disk, bool in_storage,
                              NameRules rules = kSystemNameRules);

// The file a picture name is written to: in `folder` (the public folder's full
// path), or in the program's own storage when `folder` is "".
std::string touch_file(const core::App& app, const std::string& folder, const std::string& name);

// ---- The name files ----

inline constexpr const char* kIsNamedFile = "isNamed.txt";
inline constexpr const char* kTheNameFile = "theName.txt";
inline constexpr const char* kFolderNameFile = "osFName.txt";
// Writes the three name files for a folder (its full path, and the name shown with
// its "\"), all of them or none: when one cannot be written, those written before it
// get their earlier contents back. "" when written, otherwise why not.
std::string write_name_files(const core::App& app, const std::string& folder, const std::string& shown);

// ---- The save ----

// The picture-name dialog the save bar opens, once a folder is named; false
// when nothing was asked.
bool ask_picture_name(core::App& app);

class TouchSave {
 public:
  std::string fldr;  // the picture name typed last

  // The folder-name dialog (the strip's cell on Settings row 0).
  void ask_folder_name(core::App& app);
  // A text-input answer: names the folder, then (on the same answer) the picture.
  // Export: a picture was named, and the export is to run once the controls have hidden.
  enum class Next { Nothing, Export };
  Next answer(core::App& app, const platform::AsyncResult& r);
  // The export by `savechoice` into the named file; save mode ends. Returns the
  // notice's words: the name as the user knows it, or why it was not saved.
  std::string export_picture(core::App& app);

 private:
  void name_folder(core::App& app, const std::string& text);
  Next name_picture(core::App& app, const std::string& text);
  // A folder dialog's answer that names nothing: a folder named before stays named.
  void keep_earlier_folder(core::App& app);

  double m_named_before = -1;  // namefolder before the folder dialog opened (-1: none open)
  std::string m_replace_name;  // a picture name whose file exists, asked again before replacing
  std::string m_file;          // the file the export writes (savename as the system names it)
};

}  // namespace saving

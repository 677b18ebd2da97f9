#pragma once
// VARSET's logic: the settings dialog's fields over the live settings variables, their pictures and
// rules, the ticket counter read from consec at opening, and the store at closing (every way of
// closing stores). The counter is written back only when the user changed it, so numbers issued by
// other workstations while the dialog was open are never set back.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/access.h"

namespace quiln::platform {
class Profile;
}
namespace quiln::core {
struct Settings;
}

namespace quiln::maintenance {

struct SettingsField {
  const char* label;     // UTF-8, "&" before the accelerator
  const char* variable;  // "CHLINE", ..., or "COUNTER" for the ticket counter
  const char* picture;   // "" for none
  int width;             // characters the field holds
  bool readOnly = false;
};

struct SettingsPage {
  const char* title;
  std::vector<SettingsField> fields;
};

class SettingsEditor {
 public:
  SettingsEditor(core::Settings& settings, platform::Profile& profile, data::TableContext& tables,
                 std::string tableFolder, std::function<void(int)> eventSound = {});

  static const std::vector<SettingsPage>& pages();

  // Reads the counter (consec opened exclusively, 10 seconds). The long fields are not extended
  // with blanks: a field already full of them would take no typing. False, with "Variable dead
  // lock !", when consec cannot be had: no dialog.
  bool open();

  // A field's text as edited (TIS-620).
  std::string value(const std::string& variable) const;
  // Stores typed text into the field through its picture (upper-casing, allowed characters, the
  // template's literals); gives the text the field now holds.
  std::string setValue(const std::string& variable, const std::string& typed);
  // The field's rule: method "1" or "2", switches "Y" or "N", each read by its beginning as the
  // program reads them (a file's "Yes" is "Y"); the others take anything.
  static bool valid(const std::string& variable, const std::string& text);
  // Fields with a template picture ("9", "!", the port layout) are typed over, as xBase entry
  // fields are: gives the position whose character a key typed at cursor replaces (the template's
  // literals stepped over; the last one when the field is full and the cursor at its end), or
  // nothing when the character is inserted (free text, or room left at the end).
  static std::optional<size_t> overtypePosition(const SettingsField& field, const std::string& text, size_t cursor);
  // The text picture gives typed (TIS-620), or nothing when typed cannot be had through it.
  static std::optional<std::string> applyPicture(const std::string& picture, int width, const std::string& typed);

  // Trims, writes the settings file, then the counter when it was changed (consec exclusively,
  // 10 seconds; "Variable dead lock !" when it cannot be had, the settings staying written).
  // False when the counter should have been written and was not.
  bool close();

 private:
  std::string* text(const std::string& variable) const;

  core::Settings& settings_;
  platform::Profile& profile_;
  data::TableContext& tables_;
  std::string tableFolder_;
  std::function<void(int)> eventSound_;
  std::string counter_;
  std::string counterRead_;
  std::string ioAddress_;  // CIOADDR, a number, edited as text
};

}  // namespace quiln::maintenance

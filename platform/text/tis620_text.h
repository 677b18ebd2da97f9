#pragma once
// Table text where a person meets it: TIS-620 bytes shown in a widget or on a page, and typed text
// stored back as bytes. Every such step goes through here (the build forbids implicit byte-to-text casts).
#include <QString>
#include <string>
#include <string_view>

namespace quiln::platform {

QString fromTis620(std::string_view tis620);
// A field's text as a screen shows it: the blanks that pad it to its width dropped.
QString fromTis620Field(std::string_view tis620);

// Characters without a TIS-620 byte become '?'.
std::string toTis620(const QString& text);

}  // namespace quiln::platform

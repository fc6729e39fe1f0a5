// Conversions between the window model's units and Qt's: twips to pixels,
// the model's colours, its CR LF texts and its fonts.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>

namespace rv {
class Control;
}

namespace rv::ui {

// Values and body text; headings name their own family in the model.
inline constexpr const char* kValueFamily = "DejaVu Sans";
inline constexpr int kValuePixelSize = 11;

// A sizable window scales its twips: `scale` 1 is the layout as drawn.
int Px(int twips, double scale = 1.0);
QRect PxRect(int left, int top, int width, int height, double scale = 1.0);

QColor Colour(uint32_t c);

// The model keeps the window system's CR LF line ends; Qt wants LF.
QString ToQt(const std::string& s);
std::string FromQt(const QString& q, bool multiLine);

// Labels do not underline: "&&" shows one ampersand and a lone "&" marks nothing.
QString LabelText(const std::string& caption);

// The control's face at the window's scale, or the nearest one installed.
QFont ResolveFont(const Control& c, double scale);

}  // namespace rv::ui

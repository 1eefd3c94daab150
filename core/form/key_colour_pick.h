#pragma once

namespace quorlin {

// Taking the key colour from the subject: right-clicking the overlay panel
// offers this entry, which gives the colour picker the colour of the
// overlay's pixel under the pointer, as the panel shows it
// (DrawPanel::PixelColour). Users otherwise read the backdrop's colour in
// another program and type it into the colour dialog.
inline constexpr char kPickKeyColourPanel[] = "画板2";
inline constexpr char kPickKeyColourText[] = "取此处颜色为关键色";

}  // namespace quorlin

#include "frontends/cli/option_table.h"

#include <array>

namespace quorlin::cli {

namespace {

constexpr std::array kOptions = {
    OptionSpec{OptionId::kScene, 's', "", "SCENE", "the scene picture the subjects are laid over",
               "The scene picture (BMP, JPEG, PNG, ICO, CUR, GIF or PCX, recognised by its first bytes). It is "
               "decoded once and laid out on each subject's canvas by --fit. Needed unless --cutout is given."},
    OptionSpec{OptionId::kKeyer, '\0', "keyer", "KEYER", "screen (default) or window: the rule that keys",
               "screen, the default, keys a green or blue screen without tuning: each pixel's opacity comes from "
               "how far the screen's colour exceeds the others there, against the clean screen estimated behind "
               "it, so uneven light and noise do not matter; where the subject is partly transparent (hair, "
               "veils, motion blur) its own colours are recovered by taking the screen's share out, and what "
               "cast is left near the outline is removed. A key without one dominant colour (grey, white, black) "
               "cannot be keyed this way: such a subject is keyed with the window rule, and a line says so. "
               "window is the window's own rule, -t, --soft and --despill, giving exactly the window's result."},
    OptionSpec{OptionId::kKey, 'k', "", "COLOUR|auto", "key colour: #RRGGBB, RRGGBB or auto",
               "The backdrop's colour, as #RRGGBB or RRGGBB in hexadecimal (red first), or auto, found for each "
               "subject from its outermost ring of pixels and reported on standard error: the screen keyer takes "
               "the median of its screen-coloured pixels, the window rule the colour it shows most. Default: "
               "found from the border with --keyer screen (without a report), pure blue with --keyer window, as "
               "in the window. A named colour tells the screen keyer which channel is the screen's (red, green or "
               "blue); the screen's own colour is measured from the border's pixels of that channel, as no real "
               "screen is the pure colour often named."},
    OptionSpec{OptionId::kClipLow, '\0', "clip-low", "PERCENT",
               "screen keyer: opacity at or below this is clear (default: from the noise)",
               "The screen keyer's opacity before its clips runs from 0 on clean screen to 100 on the subject; "
               "at or below this percentage a pixel is wholly clear, and above it a pixel keeps the opacity read. "
               "Default: the reach of the screen's own noise, "
               "found for each subject, and lower where the subject covers the screen (faint smoke, hair) than on "
               "open screen; a value given holds everywhere. 0 to 99, below --clip-high."},
    OptionSpec{OptionId::kClipHigh, '\0', "clip-high", "PERCENT",
               "screen keyer: opacity at or above this is solid (default: 90)",
               "At or above this percentage of the screen keyer's opacity a pixel is wholly the subject's. "
               "Up to 5 below it the opacity is kept as the screen keyer reads it, so a veil keeps its own; "
               "from there it climbs steeply to solid. Default 90. 1 to 100, above --clip-low."},
    OptionSpec{OptionId::kSpill, '\0', "spill", "PERCENT", "screen keyer: how much leftover cast to remove (default 100)",
               "How much of the screen's colour cast left on the subject near its outline, on every partly "
               "transparent pixel, and on pixels that read as a veil before the clip made them solid, the "
               "screen keyer removes, 0 to 100 percent. Default 100."},
    OptionSpec{OptionId::kNoRefine, '\0', "no-refine", "",
               "screen keyer: no second look at soft edges (beside the solid subject, or at the brightness)",
               "By default the screen keyer looks again at the soft edge where it meets the solid subject: a "
               "pixel there is a mix of the subject's colour nearby and the clean screen behind it, and its "
               "position between the two is its opacity, whatever the two hues (colour difference alone makes a "
               "red or orange edge over blue about twice as opaque as it is, and leaves a fringe of the "
               "screen's colour). Then the opacity and the colour of partly transparent pixels are fitted to "
               "the picture's brightness around them: JPEG keeps colour at half the resolution of brightness, "
               "so colour difference alone blurs thin strands of hair, and the brightness sharpens them again. "
               "With --no-refine each pixel keeps the opacity colour difference gives it."},
    OptionSpec{OptionId::kShadow, '\0', "shadow", "keep|remove",
               "screen keyer: keep a shadow on the screen as a black matte, or remove it (default remove)",
               "A shadow the subject casts on the screen darkens the screen in proportion; the screen keyer tells "
               "it from the subject by its colour (only a subject that is itself black looks the same). With keep, "
               "the shadow becomes black at the opacity of its darkening, laid under the subject: a cut-out shows "
               "it where the subject is clear, a composite darkens the scene there. With remove (the default) "
               "the screen keyer takes the shadow for the screen's own light, as it does a fold or a fall-off "
               "of the light: a light shadow is gone, the darkest of it right along a product's base may stay. "
               "--mask is the subject's own opacity either way."},
    OptionSpec{OptionId::kShadowStrength, '\0', "shadow-strength", "PERCENT",
               "screen keyer: how dark a kept shadow is (default 100)",
               "With --shadow keep, the shadow's opacity as measured times this percentage, 0 to 100. Default 100."},
    OptionSpec{OptionId::kReflections, '\0', "reflections", "",
               "screen keyer: the subject is solid inside its outline; take the screen's reflections off it",
               "A glossy product reflects the screen over large areas, not only at its edge, and the screen keyer "
               "reads such a reflection as see-through. With --reflections every pixel well inside the subject's "
               "outline is solid, with the screen's colour taken out of it at the share the screen keyer read. "
               "Only for subjects that are solid: glass, veils and smoke become solid too."},
    OptionSpec{OptionId::kTolerance, 't', "", "TOLERANCE", "window rule: tolerance, a number read as the window reads it (default 100)",
               "With --keyer window, a pixel is backdrop when each of its red, green and blue differs from the key's by less than "
               "the tolerance. The text is read exactly as the window's tolerance box: its leading number "
               "counts (full-width digits too, 12.9 is 12) and 256 or more keys everything. A text that does "
               "not start with a number, which the window reads as 0, is a usage error here. Default 100."},
    OptionSpec{OptionId::kFit, '\0', "fit", "MODE", "cover, contain, stretch or tile (default cover)",
               "How the scene is laid on the subject's canvas: cover scales it by one factor to cover the "
               "canvas, centred, cropping the overflow; contain scales it to fit inside, centred, on white; "
               "stretch scales each side to the canvas; tile repeats it at its own size from the top-left "
               "corner, as the window's base panel shows it."},
    OptionSpec{OptionId::kSoft, '\0', "soft", "N", "window rule: an opacity ramp N levels wide (default 0)",
               "With --keyer window, pixels whose largest channel distance from the key lies from the tolerance up to the "
               "tolerance plus N get an opacity rising linearly with that distance, instead of the window's "
               "all-or-nothing rule. N is 0 to 255; 0, the default, is the window's rule."},
    OptionSpec{OptionId::kDespill, '\0', "despill", "", "window rule: remove the key's cast from the edges",
               "With --keyer window, on subject pixels next to the backdrop or partly transparent, the key's dominant channel "
               "(blue for a blue key) is limited to the larger of the other two, which removes the tint that "
               "light from the backdrop leaves on edges. Keys without one dominant channel change nothing."},
    OptionSpec{OptionId::kMask, '\0', "mask", "", "also write the mask as NAME-mask.png",
               "Also writes the key mask, white for the subject and black for the backdrop (grey on soft or "
               "transparent edges), as a PNG named after the subject with -mask.png, beside the output."},
    OptionSpec{OptionId::kCutout, '\0', "cutout", "", "write the subject on transparency instead (no scene)",
               "Writes the subject cut out on transparency, as a PNG with alpha, instead of over a scene; "
               "-s is then not taken. The default output is NAME-cutout.png."},
    OptionSpec{OptionId::kOutput, 'o', "", "OUTPUT", "output file for one subject, or a folder for several",
               "For one subject, the output file; its extension chooses the format: .png, .jpg or .jpeg "
               "(quality 92) or .bmp (24-bit). A folder (one that exists, a name ending in /, or, when several "
               "subjects are given, any name without a picture's extension) receives NAME-composite.png for each subject and is made "
               "when missing. A name holding %n is a pattern: %n stands for each subject's name without its "
               "extension (out/%n.jpg writes JPEG files into out). Default: NAME-composite.png beside each "
               "subject. PNG files are deflated for speed (Huffman codes and runs of one byte, no other "
               "matches): lossless and about 1.07 times the size a thorough encoder writes, in a tenth of the "
               "time zlib's fastest level takes, so a batch of PNG files takes about 1.5 times as long as one of "
               "JPEG files."},
    OptionSpec{OptionId::kForce, 'f', "", "", "replace existing output files",
               "Existing files are never replaced without -f; that subject fails instead and the others go "
               "on. Every file is written to a temporary file first and renamed over its name, so an "
               "interrupted run leaves no half-written picture."},
    OptionSpec{OptionId::kSkipExisting, 'n', "skip-existing", "", "keep existing output files; their subjects count as done",
               "A subject whose output files all exist already is not composited again and counts as done, so "
               "a run that was interrupted can be started again as it was and ends with status 0 once every "
               "output is there. The existing files are kept as they are; -f and -n exclude each other."},
    OptionSpec{OptionId::kJobs, 'j', "", "JOBS", "pictures composited at once (default: the number of cores)",
               "The number of pictures composited in parallel, 1 to 256. Default: the number of processor "
               "cores."},
    OptionSpec{OptionId::kQuiet, 'q', "", "", "no progress, auto keys or summary; failures only",
               "Prints nothing but the failures: no progress bar, no auto keys, no summary."},
    OptionSpec{OptionId::kHelp, 'h', "help", "", "show this help and exit", "Shows the options and exits."},
    OptionSpec{OptionId::kVersion, '\0', "version", "", "show the version and exit", "Shows the version and exits."},
};

}  // namespace

std::span<const OptionSpec> OptionTable() { return kOptions; }

std::string_view ProgramVersion() { return QUORLIN_VERSION; }

std::string_view Synopsis() {
  return "quorlin-cli -s SCENE [--keyer screen|window] [-k COLOUR|auto] [--clip-low PERCENT] "
         "[--clip-high PERCENT] [--spill PERCENT] [--no-refine] [--shadow keep|remove] [--shadow-strength PERCENT] "
         "[--reflections] "
         "[-t TOLERANCE] [--soft N] [--despill] "
         "[--fit cover|contain|stretch|tile] [--mask] [--cutout] [-o OUTPUT] [-f|-n] [-j JOBS] [-q] SUBJECT...";
}

}  // namespace quorlin::cli

/*
 * Holds the single description of every command-line option, along with the program's synopses and
 * version; the help text and the man page are both written from it. Each OptionSpec pairs an
 * OptionId with its short letter, long name, argument placeholder, a one-line summary for --help
 * and a longer paragraph for the man page. The entries live in a constexpr array in an unnamed
 * namespace and are reached only as a read-only span through OptionTable. Their order is therefore
 * the order in which options are listed in both texts.
 */
#include "frontends/cli/option_table.h"

#include <array>

namespace quorlin::cli {

namespace {

// The fields in each entry are, in order: id, short letter, long name, argument placeholder,
// summary and details. '\0' means no short letter, and an empty long name or argument means none;
// Usage turns them into texts such as "-s SCENE" or "--keyer KEYER". The help aligns every summary
// after the widest usage, so a longer placeholder moves the summary column for all options.
// std::array deduces its size from the initialisers, so adding an entry changes no count.
constexpr std::array kOptions = {
    OptionSpec{OptionId::kScene, 's', "", "SCENE", "the scene picture the subjects are laid over",
               "The scene picture (BMP, JPEG, PNG, ICO, CUR, GIF or PCX, recognised by its first bytes). It is "
               "decoded once and laid out on each subject's canvas by --fit. Needed unless --cutout is given, or "
               "main pictures are made (--canvas or --preset), which lay the product over white without it."},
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
               "screen keyer: keep a shadow on the screen as a black matte, or remove it (main pictures keep it)",
               "A shadow the subject casts on the screen darkens the screen in proportion; the screen keyer tells "
               "it from the subject by its colour (only a subject that is itself black looks the same). With keep, "
               "the shadow becomes black at the opacity of its darkening, laid under the subject: a cut-out shows "
               "it where the subject is clear, a composite darkens the scene there, a main picture lays it under the "
               "product where it stood. With remove (the default, but for main pictures) "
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
               "-s is then not taken. The default output is NAME-cutout.png. A .jpg or .bmp output holds no "
               "transparency: the subject is laid over white, and a note says so."},
    OptionSpec{OptionId::kCanvas, '\0', "canvas", "WxH", "make main pictures for a listing, W x H pixels",
               "Makes the main picture of a product listing from each photo, W x H pixels (each side 100 to "
               "10000), as JPEG unless -o names another format: the product keyed out, its bounds found from "
               "what the keyer kept (faint haze, specks and dust on the screen do not count, and are cleared), "
               "scaled by area mean so that its bounds fill --fill percent of the canvas on the side that "
               "limits them, centred across, and centred down the canvas or standing on a floor line "
               "(--align). The background is white, exactly 255, 255, 255, unless --background or -s says "
               "otherwise; JPEG keeps colour at every pixel (4:4:4), so every pixel more than 8 pixels from the "
               "product (Chebyshev distance: across, down or diagonally) decodes to exactly white. A product that "
               "must be enlarged, or that touches the photo's edge, is told on its own line. The default output "
               "is NAME-main.jpg."},
    OptionSpec{OptionId::kPreset, '\0', "preset", "NAME", "main pictures by a marketplace's preset (--list-presets)",
               "Makes main pictures as --canvas does, with the canvas, fill, background and size limit of a "
               "preset named by --list-presets (square-800, square-1000, square-1600, square-2200, "
               "portrait-3x4). Options given beside it override the preset's."},
    OptionSpec{OptionId::kFill, '\0', "fill", "PERCENT", "main pictures: the product's share of the canvas (default 85)",
               "How much of the canvas the product's bounds fill, on the side that limits them, 1 to 100. "
               "Default 85, or the preset's."},
    OptionSpec{OptionId::kAlign, '\0', "align", "ALIGN", "main pictures: centre (default) or bottom, on a floor line",
               "centre puts the product in the middle of the canvas; bottom stands it on a floor line --margin "
               "above the canvas's bottom edge, for products photographed standing. Centred across either way."},
    OptionSpec{OptionId::kMargin, '\0', "margin", "PERCENT", "main pictures: the gap under the floor line (--align bottom)",
               "With --align bottom, the gap under the product in percent of the canvas's height, 0 up to what "
               "--fill leaves (100 minus it). Default: half of what --fill leaves, which is where centring would "
               "put a product as tall as the fill allows."},
    OptionSpec{OptionId::kBackground, '\0', "background", "COLOUR", "main pictures: white (default), #RRGGBB or RRGGBB",
               "The main picture's background colour, white (255, 255, 255) by default. Instead of a colour, -s "
               "SCENE lays a scene over the whole canvas by --fit."},
    OptionSpec{OptionId::kQuality, '\0', "quality", "N", "JPEG quality of every JPEG written, 1 to 100 (default 92)",
               "The quality of every JPEG file written, composites and main pictures alike, 1 to 100. "
               "Default 92. With --max-size, the highest quality up to this one that fits."},
    OptionSpec{OptionId::kMaxSize, '\0', "max-size", "BYTES", "main pictures: a size limit, e.g. 2M (K = 1000, M = 1000000)",
               "The largest file a main picture may be, in bytes, with K for thousands and M for millions (2M "
               "is 2,000,000, the stricter reading of a marketplace's 2 MB). A JPEG is written at the highest "
               "quality up to --quality that fits, found by bisection down to 70; a picture that does not fit "
               "even at 70, or a PNG or BMP that does not fit, fails with the reason and is not written."},
    OptionSpec{OptionId::kCheck, '\0', "check", "", "main pictures: read each back and check it, one line each",
               "Reads each main picture back once written and checks it against the rules in force: the canvas "
               "size; on white, an edge ring (a hundredth of the shorter side) of exactly 255, 255, 255; the "
               "product's fill within a percentage point of --fill (4 pixels on small canvases), measured from "
               "what stands 16 levels or more off the background (taken from where it was laid over a scene); "
               "the file under --max-size; the product not touching the picture's edge, nor the photo's own "
               "(one cut off by the photo cannot be centred honestly). Prints one line per picture on standard "
               "output; a picture that fails counts as failed (exit status 1)."},
    OptionSpec{OptionId::kCheckOnly, '\0', "check-only", "", "check main pictures made elsewhere, without keying",
               "Checks the pictures given, made by any program, against the rules of --preset or --canvas, "
               "--fill, --background and --max-size, as --check does (the photo's own edge cannot be known), "
               "and prints one line each. Nothing is keyed or written. Exit status 1 when any picture fails a "
               "rule or cannot be read."},
    OptionSpec{OptionId::kListPresets, '\0', "list-presets", "", "show the main pictures' presets and exit",
               "Shows the presets: each one's canvas, fill, background, size limit and the marketplaces it "
               "serves, with their own figures."},
    OptionSpec{OptionId::kOutput, 'o', "", "OUTPUT", "output file for one subject, or a folder for several",
               "For one subject, the output file; its extension chooses the format: .png, .jpg or .jpeg "
               "(--quality) or .bmp (24-bit). A folder (one that exists, a name ending in /, or, when several "
               "subjects are given, any name without a picture's extension) receives NAME-composite.png (or "
               "NAME-cutout.png, NAME-main.jpg) for each subject and is made "
               "when missing. A name holding %n is a pattern: %n stands for each subject's name without its "
               "extension (out/%n.jpg writes JPEG files into out). Default: NAME-composite.png beside each "
               "subject. PNG files of composites are deflated for speed (Huffman codes and runs of one byte, no other "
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

// Returns the whole table as a span over static storage, so the view stays valid for the whole run
// and nothing is copied or built at run time. HelpText walks it twice, once to find the widest
// usage and once to print, and ManPage walks it once, each time in the array's order.
std::span<const OptionSpec> OptionTable() { return kOptions; }

// The version comes from the QUORLIN_VERSION macro. The returned view refers to its text directly,
// so the macro must expand to text with static lifetime, such as a string literal. --version
// prints it after the program name, and the man page places it in the .TH header.
std::string_view ProgramVersion() { return QUORLIN_VERSION; }

// The main synopsis must begin with exactly the text kProgramName holds, followed by one space.
// HelpText cuts kProgramName.size() + 1 characters off the front to put "Usage: " there, so any
// other start would leave the help's first line with the wrong characters cut.
std::string_view Synopsis() {
  // Brackets group an option with its value, and Wrap keeps a bracketed group on one line;
  // "[-f|-n]" shows a pair of which only one may be given. Adjacent literals concatenate, so a
  // space must sit at each join between pieces, or two groups fuse into one word. The man page
  // prints this same text in no-fill mode, with every '-' turned into \-.
  return "quorlin-cli -s SCENE [--keyer screen|window] [-k COLOUR|auto] [--clip-low PERCENT] "
         "[--clip-high PERCENT] [--spill PERCENT] [--no-refine] [--shadow keep|remove] [--shadow-strength PERCENT] "
         "[--reflections] [-t TOLERANCE] [--soft N] [--despill] "
         "[--fit cover|contain|stretch|tile] [--mask] [--quality N] [-o OUTPUT] [-f|-n] [-j JOBS] [-q] SUBJECT...";
}

// The other forms of the command, each also starting with the program name and a space. They are
// listed in this order after the main synopsis, both in the help, where each aligns its name under
// the first line's, and in the man page's SYNOPSIS section.
std::span<const std::string_view> OtherSynopses() {
  // static gives the array static storage, so the span returned below stays valid after the call
  // returns. Adjacent literals join into one element, so the list holds four forms, not one per
  // quoted piece. A nested group such as "[--background COLOUR|-s SCENE [--fit MODE]]" is kept
  // whole by Wrap's bracket depth count.
  static constexpr std::string_view kOthers[] = {
      "quorlin-cli --cutout [KEYER OPTIONS] [--mask] [-o OUTPUT] [-f|-n] [-j JOBS] [-q] SUBJECT...",
      "quorlin-cli --canvas WxH|--preset NAME [--fill PERCENT] [--align centre|bottom] [--margin PERCENT] "
      "[--background COLOUR|-s SCENE [--fit MODE]] [--quality N] [--max-size BYTES] [--check] [KEYER OPTIONS] "
      "[--mask] [-o OUTPUT] [-f|-n] [-j JOBS] [-q] PHOTO...",
      "quorlin-cli --check-only --canvas WxH|--preset NAME [--fill PERCENT] [--background COLOUR] "
      "[--max-size BYTES] [-q] PICTURE...",
      "quorlin-cli --list-presets",
  };
  // The array converts to a span whose length the compiler takes from the initialisers. Adding a
  // form therefore needs no other change for it to appear in both the help and the man page.
  return kOthers;
}

}  // namespace quorlin::cli

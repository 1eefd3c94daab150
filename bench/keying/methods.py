"""The keyers the benchmark compares: Quorlin's and peers from Debian.

Each method is a command template with {in} and {out} (and its settings) and
a grid of settings; a method with one setting is not tuned. Every command
writes a straight-alpha RGBA PNG to {out}.
"""

import itertools
import shlex

DEFAULT_QUORLIN_COMMAND = "{cli} --cutout -f -o {out} {in}"
WINDOW_RULE_COMMAND = "{cli} --cutout --keyer window -k auto -t {t} --soft {soft} {despill} -f -o {out} {in}"


def grid(quick, full, small):
    """Every combination of the settings' values, as a list of dicts."""
    values = small if quick else full
    names = list(values)
    return [dict(zip(names, combo)) for combo in itertools.product(*(values[n] for n in names))]


class Method:
    def __init__(self, name, template, settings, valid=None, tuned=True):
        self.name = name
        self.template = template
        self.settings = [s for s in settings if valid is None or valid(s)]
        self.tuned = tuned and len(self.settings) > 1

    def command(self, setting, source, target, key, screen, cli):
        """The argument list for one run. The template is split like a shell
        line first, so a path with spaces stays one argument; a placeholder
        that comes out empty (an option left off) drops its word."""
        fields = {k: setting_text(v) for k, v in dict(setting, key=key, screen=screen, cli=cli).items()}
        # despill's channel scales default to a green screen's; a blue one
        # needs its own, or the spill is taken out of green instead.
        fields["despill_scales"] = "green=-1:blue=0" if screen == "green" else "green=0:blue=-1"
        fields.update({"in": source, "out": target})
        words = [word.format_map(fields) for word in shlex.split(self.template)]
        return [word for word in words if word]


def setting_text(value):
    if isinstance(value, float):
        return ("%.3f" % value).rstrip("0").rstrip(".")
    return str(value)


def methods(quick, quorlin_command, cli):
    """The rows of the table, in order."""
    return [
        Method("Quorlin, untuned default", quorlin_command, [{}], tuned=False),
        Method("Quorlin window rule, tuned", WINDOW_RULE_COMMAND, grid(quick, {
            "t": [1, 5, 10, 20, 30, 60],
            "soft": [0, 30, 60, 90, 120, 160],
            "despill": ["", "--despill"],
        }, {
            "t": [15, 30, 60],
            "soft": [0, 60, 120],
            "despill": ["--despill"],
        })),
        # chromakey works on YUV; despill needs RGB, so the picture goes to
        # full-resolution YUV first and to RGBA for despill.
        Method("ffmpeg chromakey + despill, tuned",
               "ffmpeg -v error -nostdin -y -i {in} -vf format=yuva444p,chromakey=color=0x{key}"
               ":similarity={similarity}:blend={blend},format=rgba,despill=type={screen}"
               ":mix={mix}:expand={expand}:{despill_scales},format=rgba -frames:v 1 {out}",
               grid(quick, {
                   "similarity": [0.02, 0.03, 0.04, 0.06, 0.1, 0.15],
                   "blend": [0.0, 0.03, 0.06, 0.12],
                   "mix": [0.0, 0.25, 0.5],
                   "expand": [0.0],
               }, {
                   "similarity": [0.03, 0.06, 0.12],
                   "blend": [0.0, 0.06],
                   "mix": [0.25],
                   "expand": [0.0],
               })),
        Method("ffmpeg colorkey, tuned",
               "ffmpeg -v error -nostdin -y -i {in} -vf format=rgba,colorkey=color=0x{key}"
               ":similarity={similarity}:blend={blend} -frames:v 1 {out}",
               grid(quick, {
                   "similarity": [0.01, 0.02, 0.03, 0.05, 0.08, 0.12],
                   "blend": [0.05, 0.1, 0.2, 0.3, 0.45],
               }, {
                   "similarity": [0.03, 0.06, 0.12],
                   "blend": [0.1, 0.3],
               })),
        Method("GEGL color-to-alpha, tuned",
               "gegl -i {in} -- color-to-alpha color=#{key} transparency-threshold={low}"
               " opacity-threshold={high} png-save path={out} bitdepth=8",
               grid(quick, {
                   "low": [0.0, 0.03, 0.06, 0.1, 0.2],
                   "high": [0.3, 0.4, 0.5, 0.6, 0.8, 1.0],
               }, {
                   "low": [0.0, 0.06],
                   "high": [0.4, 0.6, 1.0],
               }), valid=lambda s: s["high"] > s["low"]),
        Method("ImageMagick -fuzz -transparent, tuned",
               "convert {in} -fuzz {fuzz}% -transparent #{key} PNG32:{out}",
               grid(quick, {"fuzz": [5, 10, 15, 20, 25, 30, 40]},
                    {"fuzz": [10, 15, 25]})),
    ]

"""The keyers the benchmark compares: Quorlin's and peers from Debian.

Each method is a command template with {in} and {out} (and its settings) and
a grid of settings; a method with one setting is not tuned. Every command
writes a straight-alpha RGBA PNG to {out}.
"""

import itertools
import shlex

DEFAULT_QUORLIN_COMMAND = "{cli} --cutout -f -o {out} {in}"
WINDOW_RULE_COMMAND = "{cli} --cutout -k auto -t {t} --soft {soft} {despill} -f -o {out} {in}"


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
        fields = {k: _text(v) for k, v in dict(setting, key=key, screen=screen, cli=cli).items()}
        fields.update({"in": source, "out": target})
        words = [word.format_map(fields) for word in shlex.split(self.template)]
        return [word for word in words if word]


def _text(value):
    if isinstance(value, float):
        return ("%.3f" % value).rstrip("0").rstrip(".")
    return str(value)


def methods(quick, quorlin_command, cli):
    """The rows of the table, in order."""
    return [
        Method("Quorlin, untuned default", quorlin_command, [{}], tuned=False),
        Method("Quorlin window rule, tuned", WINDOW_RULE_COMMAND, grid(quick, {
            "t": [20, 30, 40, 50, 60, 80, 100],
            "soft": [0, 10, 20, 40, 60, 90],
            "despill": ["", "--despill"],
        }, {
            "t": [30, 50, 80],
            "soft": [0, 20, 60],
            "despill": ["--despill"],
        })),
        # chromakey works on YUV; despill needs RGB, so the picture goes to
        # full-resolution YUV first and to RGBA for despill.
        Method("ffmpeg chromakey + despill, tuned",
               "ffmpeg -v error -nostdin -y -i {in} -vf format=yuva444p,chromakey=color=0x{key}"
               ":similarity={similarity}:blend={blend},format=rgba,despill=type={screen}"
               ":mix={mix}:expand={expand},format=rgba -frames:v 1 {out}",
               grid(quick, {
                   "similarity": [0.04, 0.07, 0.1, 0.14, 0.18, 0.24],
                   "blend": [0.0, 0.03, 0.06, 0.1, 0.2],
                   "mix": [0.25, 0.5, 0.75],
                   "expand": [0.0],
               }, {
                   "similarity": [0.07, 0.14, 0.24],
                   "blend": [0.03, 0.1],
                   "mix": [0.5],
                   "expand": [0.0],
               })),
        Method("ffmpeg colorkey, tuned",
               "ffmpeg -v error -nostdin -y -i {in} -vf format=rgba,colorkey=color=0x{key}"
               ":similarity={similarity}:blend={blend} -frames:v 1 {out}",
               grid(quick, {
                   "similarity": [0.05, 0.1, 0.15, 0.2, 0.3, 0.4],
                   "blend": [0.0, 0.05, 0.1, 0.2, 0.3],
               }, {
                   "similarity": [0.1, 0.2, 0.3],
                   "blend": [0.05, 0.2],
               })),
        Method("GEGL color-to-alpha, tuned",
               "gegl -i {in} -- color-to-alpha color=#{key} transparency-threshold={low}"
               " opacity-threshold={high} png-save path={out} bitdepth=8",
               grid(quick, {
                   "low": [0.0, 0.05, 0.1, 0.15, 0.2, 0.3],
                   "high": [0.3, 0.4, 0.5, 0.6, 0.8, 1.0],
               }, {
                   "low": [0.05, 0.15],
                   "high": [0.4, 0.6, 1.0],
               }), valid=lambda s: s["high"] > s["low"]),
        Method("ImageMagick -fuzz -transparent, tuned",
               "convert {in} -fuzz {fuzz}% -transparent #{key} PNG32:{out}",
               grid(quick, {"fuzz": [5, 10, 15, 20, 25, 30, 35, 40, 50]},
                    {"fuzz": [10, 20, 30]})),
    ]

"""The keying benchmark: makes the ground truth, tunes every peer on the
tuning pictures, runs every method on the test pictures and prints the
table per screen colour and kind of edge. See README.md beside this file.
"""

import argparse
import concurrent.futures
import hashlib
import itertools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

import methods as methods_module
import metrics
import products as products_module
import truth as truth_module

SCREENS = ["green", "blue"]
CROP = 128
CROP_PLACES = ["hair", "fur", "veil", "smoke", "motion"]
HERE = os.path.dirname(os.path.abspath(__file__))


def border_key(observed):
    """The peers' key colour: the median of a 10-pixel frame of the picture,
    which is all screen. Each picture gets its own, as a user picks it."""
    frame = np.concatenate([observed[:10].reshape(-1, 3), observed[-10:].reshape(-1, 3),
                            observed[:, :10].reshape(-1, 3), observed[:, -10:].reshape(-1, 3)])
    return "%02x%02x%02x" % tuple(int(round(v)) for v in np.median(frame, axis=0))


def file_digest(path, cache={}):
    if path not in cache:
        digest = hashlib.sha1()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        cache[path] = digest.hexdigest()
    return cache[path]


def tool_identity(command):
    """The program a command runs, by content, so that a rebuilt keyer is
    measured again and an unchanged one is not."""
    program = shutil.which(command[0]) or command[0]
    return file_digest(program) if os.path.isfile(program) else program


METRICS_DIGEST = file_digest(os.path.join(HERE, "metrics.py"))


class Runner:
    def __init__(self, work, cli, use_cache):
        self.work = work
        self.cli = cli
        self.cache_path = os.path.join(work, "cache.json")
        self.cache = {}
        if use_cache and os.path.exists(self.cache_path):
            with open(self.cache_path) as f:
                self.cache = json.load(f)
        self.scratch = tempfile.mkdtemp(prefix="scratch-", dir=work)
        self.failures = []
        self.numbers = itertools.count()

    def save_cache(self):
        with open(self.cache_path + ".new", "w") as f:
            json.dump(self.cache, f)
        os.replace(self.cache_path + ".new", self.cache_path)

    def run(self, method, setting, picture, keep=None):
        """The measures of one method with one setting on one picture; the
        cut-out is kept at `keep` when given."""
        target = keep or os.path.join(self.scratch, "%d.png" % next(self.numbers))
        command = method.command(setting, picture["path"], target, picture["key"],
                                 picture["meta"]["screen"], self.cli)
        # The cache key holds the command with the picture's content in
        # place of its path, the program's content, and the truth and the
        # measures it is compared with.
        shown = [w.replace(target, "{out}").replace(picture["path"], "{in}") for w in command]
        key = hashlib.sha1(json.dumps([shown, file_digest(picture["path"]),
                                       file_digest(picture["truth_path"]), METRICS_DIGEST,
                                       tool_identity(command)]).encode()).hexdigest()
        if key in self.cache and (keep is None or os.path.exists(keep)):
            return self.cache[key]
        if os.path.exists(target):
            os.remove(target)
        try:
            done = subprocess.run(command, capture_output=True, timeout=300)
            error = done.returncode != 0 or not os.path.exists(target)
            message = done.stderr.decode(errors="replace").strip()[-300:]
        except (OSError, subprocess.TimeoutExpired) as failure:
            error, message = True, str(failure)
        if error:
            self.failures.append("%s %s on %s: %s" % (method.name, setting, picture["meta"]["name"],
                                                      message))
            return None
        cutout = np.asarray(Image.open(target).convert("RGBA"))
        if keep is None:
            os.remove(target)
        if cutout.shape[:2] != picture["alpha"].shape:
            self.failures.append("%s on %s: size %s" % (method.name, picture["meta"]["name"],
                                                       cutout.shape))
            return None
        measures = metrics.measure(picture, cutout)
        self.cache[key] = measures
        return measures


def tune(runner, pool, method, picture, objective):
    """The setting with the best composite PSNR over the whole tuning
    picture (the lower alpha SAD breaks a tie), or with the lowest SAD
    (the PSNR breaking a tie), and its PSNR."""
    futures = [(s, pool.submit(runner.run, method, s, picture)) for s in method.settings]
    scored = []
    for setting, future in futures:
        measures = future.result()
        if measures is not None:
            figures = metrics.pool([measures])["all"]
            scored.append((-figures["psnr"], figures["sad"], setting))
    if not scored:
        return None, None
    scored.sort(key=lambda row: (row[0], row[1]) if objective == "psnr" else (row[1], row[0]))
    return scored[0][2], -scored[0][0]


def slug(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


def format_setting(setting):
    return " ".join("%s=%s" % (k, methods_module.setting_text(v)) for k, v in setting.items()
                    if v != "") or "-"


def print_tables(results, out, objective):
    lines = []
    for screen in SCREENS:
        lines.append("")
        lines.append("== %s screen (test pictures; SAD in thousands a picture, MSE x 1000, "
                     "PSNR in dB over a new background, cast in levels)" % screen)
        rows = results[screen]
        width = max(len(r["name"]) for r in rows)
        header = "%-*s" % (width, "method") + "".join(
            " | %-28s" % kind for kind in metrics.KINDS)
        lines.append(header)
        lines.append("%-*s" % (width, "") + " | SAD    MSE    PSNR   cast  " * len(metrics.KINDS))
        for row in rows:
            line = "%-*s" % (width, row["name"])
            for kind in metrics.KINDS:
                f = row["figures"].get(kind) if row["figures"] else None
                if f is None:
                    line += " | %-28s" % "failed"
                else:
                    line += " | %6.1f %6.2f %6.2f %5.2f" % (f["sad"], 1000 * f["mse"], f["psnr"],
                                                          f["cast"])
            lines.append(line)
        lines.append("settings (tuned for the %s, all pixels, on the tuning picture):"
                     % ("best composite PSNR" if objective == "psnr" else "lowest alpha SAD"))
        for row in rows:
            if row.get("setting") is not None:
                tuned = " (tuning PSNR %.2f dB, %d settings tried)" % (
                    row["tuning_psnr"], row["tried"]) if row.get("tried", 1) > 1 else ""
                lines.append("  %-*s %s%s" % (width, row["name"], row["setting_text"], tuned))
    for screen in SCREENS:
        lines.append("")
        lines.append("== %s screen, clean screen and solid subject (test pictures)" % screen)
        lines.append("   " + CLEAN_NOTE)
        lines.extend(clean_table_lines(results[screen]))
    text = "\n".join(lines)
    print(text)
    with open(os.path.join(out, "table.txt"), "w") as f:
        f.write(text + "\n")


def checkerboard(shape, size=8):
    yy, xx = np.mgrid[0:shape[0], 0:shape[1]]
    cells = ((yy // size + xx // size) % 2).astype(np.float32)
    return np.repeat((153 + 51 * cells)[..., None], 3, axis=2)


def save_crops(results, pictures, out, products=False):
    """Crops of a few edges, side by side: the observed picture, ours, the
    best peer by composite PSNR, the truth; composites over the new
    background, over a checkerboard and over white, then alphas, at twice
    the size. Product sets crop every test picture at its own places."""
    crops = os.path.join(out, "crops")
    os.makedirs(crops, exist_ok=True)
    for screen in SCREENS:
        rows = [r for r in results[screen] if r.get("outputs")]
        ours = next((r for r in rows if r["name"].startswith("Quorlin")), None)
        peers = [r for r in rows if not r["name"].startswith("Quorlin") and r["figures"]]
        if ours is None or not peers:
            continue
        best = max(peers, key=lambda r: r["figures"]["all"]["psnr"])
        tests = [p for p in pictures if p["meta"]["screen"] == screen
                 and p["meta"]["name"].startswith("test")]
        for picture in tests if products else tests[:1]:
            name = picture["meta"]["name"]
            cutouts = [np.asarray(Image.open(r["outputs"][name]).convert("RGBA"), dtype=np.float32)
                       for r in (ours, best)]
            truth_rgba = np.concatenate([picture["colour"], picture["alpha"][..., None] * 255], 2)
            observed = np.concatenate([picture["observed"],
                                       np.full_like(picture["alpha"], 255)[..., None]], 2)
            panels = [observed] + cutouts + [truth_rgba]
            places = picture["meta"]["places"] if products else CROP_PLACES
            for place in places:
                x, y = picture["meta"]["places"][place]
                x0 = int(np.clip(x - CROP // 2, 0, truth_module.WIDTH - CROP))
                y0 = int(np.clip(y - CROP // 2, 0, truth_module.HEIGHT - CROP))
                window = (slice(y0, y0 + CROP), slice(x0, x0 + CROP))
                grounds = [picture["background"][window], checkerboard((CROP, CROP)),
                           np.full((CROP, CROP, 3), 255.0)]
                lines = [[] for _ in range(len(grounds) + 1)]
                for rgba in panels:
                    a = rgba[window][..., 3] / 255
                    for i, ground in enumerate(grounds):
                        lines[i].append(metrics.composite(a, rgba[window][..., :3], ground))
                    lines[-1].append(np.repeat(a[..., None] * 255, 3, axis=2))
                sheet = np.concatenate([np.concatenate(line, 1) for line in lines], 0)
                sheet = np.clip(np.rint(sheet), 0, 255).astype(np.uint8)
                sheet = sheet.repeat(2, axis=0).repeat(2, axis=1)
                Image.fromarray(sheet).save(os.path.join(crops, "%s-%s.png" % (name, slug(place))))
        with open(os.path.join(crops, "%s-README.txt" % screen), "w") as f:
            f.write("left to right: observed, %s, %s (best peer), truth; top to bottom: over the "
                    "new background, over a checkerboard, over white, alpha\n"
                    % (ours["name"], best["name"]))


CLEAN_NOTE = ("holes: %% of truly solid pixels keyed below 0.95 (and of those more than 4 px "
              "inside); haze: truly clear pixels keyed above 0, a picture (and those more than "
              "%d px from the subject, with the largest alpha there); white: pixels more than "
              "%d px from the subject that are not white over white; colour: the solid pixels' "
              "mean error R, G, B in levels and %% off by more than %d"
              % (metrics.FAR, metrics.WHITE_FROM, metrics.COLOUR_OFF))


def clean_columns(figures):
    c = figures["clean"]
    return ("%6.2f %6.2f %8.0f %7.0f %4d %7.0f %+6.1f %+6.1f %+6.1f %5.1f"
            % (c["holes"], c["holes_inside"], c["haze"], c["haze_far"], c["haze_far_max"],
               c["not_white"], *c["solid_error_rgb"], c["solid_off"]))


CLEAN_HEADER = (" holes%% inside%%     haze haze>%d  max  white>%d   err R  err G  err B  off%%"
                % (metrics.FAR, metrics.WHITE_FROM))


def clean_table_lines(rows):
    width = max(len(r["name"]) for r in rows)
    lines = ["%-*s" % (width, "method") + CLEAN_HEADER]
    for row in rows:
        lines.append("%-*s" % (width, row["name"])
                     + (" " + clean_columns(row["figures"]) if row["figures"] else " failed"))
    return lines


def print_product_tables(results, out, objective):
    """Per screen colour, per case: alpha SAD, composite PSNR and cast over
    all pixels, with the clean-screen figures, and the shadow's."""
    lines = []
    for screen in SCREENS:
        rows = results[screen]
        # The cases of the first row that has them: a row that failed has none.
        cases = next((list(r["cases"]) for r in rows if r.get("cases")), [])
        width = max(len(r["name"]) for r in rows)
        lines.append("")
        lines.append("== %s screen, products (SAD in thousands, PSNR in dB over a new background, "
                     "cast in levels; all pixels)" % screen)
        lines.append("   " + CLEAN_NOTE)
        lines.append("   shadow: over the floor's shadow, the mean opacity error, the mean "
                     "opacity keyed and true, the share keyed fully clear, and the width in px "
                     "of the gap below the base keyed %.1f or more lighter than the shadow"
                     % metrics.GAP_SHORT)
        for case in cases:
            lines.append("-- %s" % case)
            lines.append("%-*s   SAD   PSNR  cast" % (width, "method") + CLEAN_HEADER
                         + ("   sh.MAE keyed/true clear%  gap" if case.startswith("shadow") else ""))
            for row in rows:
                f = row.get("cases", {}).get(case)
                if f is None:
                    lines.append("%-*s failed" % (width, row["name"]))
                    continue
                line = "%-*s %5.1f %6.2f %5.2f " % (width, row["name"], f["all"]["sad"],
                                                   f["all"]["psnr"], f["all"]["cast"])
                line += clean_columns(f)
                shadow = f["clean"].get("shadow")
                if shadow:
                    line += "   %5.3f  %5.3f/%5.3f %6.1f %5.1f" % (
                        shadow["mae"], shadow["keyed_mean"], shadow["true_mean"], shadow["cleared"],
                        shadow["gap_px"])
                lines.append(line)
        lines.append("settings (tuned for the %s, all pixels, on the tuning picture):"
                     % ("best composite PSNR" if objective == "psnr" else "lowest alpha SAD"))
        for row in rows:
            if row.get("setting") is not None:
                tuned = " (tuning PSNR %.2f dB, %d settings tried)" % (
                    row["tuning_psnr"], row["tried"]) if row.get("tried", 1) > 1 else ""
                lines.append("  %-*s %s%s" % (width, row["name"], row["setting_text"], tuned))
    text = "\n".join(lines)
    print(text)
    with open(os.path.join(out, "table.txt"), "w") as f:
        f.write(text + "\n")


def pool_cases(tests, measures):
    """The figures of each product case, in the order the cases come."""
    cases = {}
    for picture, measure in zip(tests, measures):
        cases.setdefault(picture["meta"]["case"], []).append(measure)
    return {case: metrics.pool(rows) for case, rows in cases.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True, help="output folder (under the build folder)")
    parser.add_argument("--set", type=int, default=1, help="which independent set of pictures")
    parser.add_argument("--semi-tones", choices=truth_module.SEMI_TONES, default="light",
                        help="the veils' and the smoke's colours: light (the sets as they "
                             "always were) or mid-tones (written to set-N-mid)")
    parser.add_argument("--products", action="store_true",
                        help="the product photographs (products.py) instead of the set of edges, "
                             "written to set-N-products")
    parser.add_argument("--quick", action="store_true", help="small tuning grids")
    parser.add_argument("--quorlin-cli", default=os.environ.get("QUORLIN_CLI", "quorlin-cli"),
                        help="the quorlin-cli binary ({cli} in the templates)")
    parser.add_argument("--quorlin-command",
                        default=os.environ.get("QUORLIN_COMMAND",
                                               methods_module.DEFAULT_QUORLIN_COMMAND),
                        help="the untuned Quorlin row's command, with {in} and {out} "
                             "(default: %(default)s)")
    parser.add_argument("--tune-for", choices=["psnr", "sad"], default="psnr",
                        help="what the peers are tuned for: the best composite PSNR "
                             "or the lowest alpha SAD, over the tuning picture")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--no-cache", action="store_true")
    args = parser.parse_args()
    started = time.time()

    if args.products:
        set_name = "set-%d-products" % args.set
        set_dir = os.path.join(args.work, set_name)
        products_module.write_set(os.path.join(set_dir, "truth"), args.set)
        names = [name for name, _, _ in products_module.picture_names(args.set)]
    else:
        set_name = "set-%d" % args.set + ("-mid" if args.semi_tones == "mid" else "")
        set_dir = os.path.join(args.work, set_name)
        truth_module.write_set(os.path.join(set_dir, "truth"), args.set, args.semi_tones)
        names = [name for name, _, _ in truth_module.picture_seeds(args.set)]
    pictures = []
    for name in names:
        picture = truth_module.load_picture(os.path.join(set_dir, "truth"), name)
        picture["key"] = border_key(picture["observed"])
        pictures.append(picture)
    print("ground truth ready (%.0f s): %s" % (time.time() - started, os.path.join(set_dir, "truth")),
          file=sys.stderr)

    runner = Runner(args.work, args.quorlin_cli, not args.no_cache)
    rows = methods_module.methods(args.quick, args.quorlin_command, args.quorlin_cli)
    results = {screen: [] for screen in SCREENS}
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for screen in SCREENS:
                tuning = next(p for p in pictures if p["meta"]["screen"] == screen
                              and p["meta"]["name"].startswith("tune"))
                tests = [p for p in pictures if p["meta"]["screen"] == screen
                         and p["meta"]["name"].startswith("test")]
                for method in rows:
                    tuning_psnr = None
                    if method.tuned:
                        setting, tuning_psnr = tune(runner, pool, method, tuning, args.tune_for)
                    else:
                        setting = method.settings[0]
                    row = {"name": method.name, "figures": None, "setting": setting,
                           "tried": len(method.settings), "tuning_psnr": tuning_psnr}
                    if setting is not None:
                        keep = os.path.join(set_dir, "out", slug(method.name))
                        os.makedirs(keep, exist_ok=True)
                        outputs = {p["meta"]["name"]: os.path.join(keep, p["meta"]["name"] + ".png")
                                   for p in tests}
                        futures = [pool.submit(runner.run, method, setting, p,
                                               outputs[p["meta"]["name"]]) for p in tests]
                        measures = [f.result() for f in futures]
                        if all(m is not None for m in measures):
                            row["figures"] = metrics.pool(measures)
                            row["pictures"] = {p["meta"]["name"]: metrics.pool([m])
                                               for p, m in zip(tests, measures)}
                            row["outputs"] = outputs
                            if args.products:
                                row["cases"] = pool_cases(tests, measures)
                        example = method.command(setting, "{in}", "{out}", tests[0]["key"], screen,
                                                 args.quorlin_cli)
                        row["setting_text"] = (format_setting(setting) if method.tuned
                                               else " ".join(example))
                    results[screen].append(row)
                    runner.save_cache()
                for name, make in [("true alpha, observed colours", metrics.observed_colours_cutout),
                                   ("ceiling: true alpha, unmixed colours", metrics.ceiling_cutout)]:
                    measures = [metrics.measure(p, make(p)) for p in tests]
                    results[screen].append({"name": name, "figures": metrics.pool(measures)})
                    if args.products:
                        results[screen][-1]["cases"] = pool_cases(tests, measures)
    finally:
        runner.save_cache()
        shutil.rmtree(runner.scratch, ignore_errors=True)

    out = set_dir
    if args.products:
        print_product_tables(results, out, args.tune_for)
    else:
        print_tables(results, out, args.tune_for)
    save_crops(results, pictures, out, args.products)
    with open(os.path.join(out, "results.json"), "w") as f:
        json.dump({s: [{k: v for k, v in r.items()} for r in rows_]
                   for s, rows_ in results.items()}, f, indent=1, default=str)
    for failure in runner.failures:
        print("failed: " + failure, file=sys.stderr)
    print("\nkeys used by the peers (border median): " + ", ".join(
        "%s #%s" % (p["meta"]["name"], p["key"]) for p in pictures))
    print("output: %s (table.txt, results.json, crops/); run time %.0f s"
          % (out, time.time() - started))
    return 1 if runner.failures else 0


if __name__ == "__main__":
    sys.exit(main())

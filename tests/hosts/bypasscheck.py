#!/usr/bin/env python3
"""What a host's bypass switch did to Velmor's sound, from the pass-through probes' taps around it.

  bypasscheck.py DRY.wav OUT.wav RENDER.wav --sound-at N --off A:B --on A:B [--fade-ms MS]

DRY is what Velmor was given (the tap in front of it), OUT what it gave (the tap behind it), RENDER
velmor-render's output for DRY with no switch, at the same settings. The tone's first sound is at
timeline frame N; A:B brackets the timeline frame from which each switch can have reached the
plug-in (the host's transport just before the switch was made, and one cycle after it was made),
which the taps' frames are matched to through the first sound. Checks, one line each, "ok TEXT" or
"bad TEXT":
  - up to the switch off, OUT is RENDER bit for bit, and it leaves RENDER within the bracket;
  - the switch off is a straight-line crossfade of MS (default 5) from RENDER to DRY, whose largest
    step is no larger than the music's own there (those of RENDER and DRY within 50 ms) by more than
    a quarter (a host's hard bypass would make a step of the whole difference between the two);
  - from the end of that fade to the switch on, OUT is DRY bit for bit;
  - after the switch on, until a repeat of what was played since could come round (as far after it
    as the first repeat of the tone's first sound comes in RENDER), OUT is DRY within 1e-3: the
    repeats of before, which RENDER still plays there, are gone; and the switch makes no step
    larger than the music's own either;
  - that repeat then comes, a twentieth of the tone's level or more over DRY within 10 ms of where the
    bracket says.
Exits 1 when a check is bad, 2 when the taps do not hold what the checks need.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wavtool  # noqa: E402


def bracket(text):
    a, b = (int(v) for v in text.split(":"))
    return a, b


def largest_step(x, a, b):
    return max((abs(x[i][c] - x[i - 1][c]) for i in range(max(a, 1), min(b, len(x))) for c in range(2)), default=0.0)


def largest_difference(x, y, a, b):
    return max((abs(x[i][c] - y[i][c]) for i in range(a, min(b, len(x), len(y))) for c in range(2)), default=0.0)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dry")
    p.add_argument("out")
    p.add_argument("render")
    p.add_argument("--sound-at", type=int, required=True)
    p.add_argument("--off", type=bracket, required=True)
    p.add_argument("--on", type=bracket, required=True)
    p.add_argument("--fade-ms", type=float, default=5.0)
    args = p.parse_args()
    rate, _, dry = wavtool.read_wav(args.dry)
    _, _, out = wavtool.read_wav(args.out)
    _, _, ref = wavtool.read_wav(args.render)
    n = min(len(dry), len(out), len(ref))
    fade = round(rate * args.fade_ms / 1000)
    window = rate // 20
    results = []

    def check(ok, text):
        results.append(ok)
        print(("ok " if ok else "bad ") + text)

    first = next((i for i in range(n) if dry[i] != (0.0, 0.0)), None)
    if first is None:
        print(f"bad the plug-in was given no sound ({n} frames tapped)")
        return 2
    # taps' frame = timeline frame + shift
    shift = first - args.sound_at
    off = (args.off[0] + shift, args.off[1] + shift)
    on = (args.on[0] + shift, args.on[1] + shift)
    # the first repeat of the tone's first sound, as the renderer makes it from an empty loop
    echo = next((i for i in range(first, n) if ref[i] != dry[i]), None)
    if echo is None:
        print("bad the render holds no repeat")
        return 2
    gap = echo - first
    level = max(abs(v) for fr in dry[first:n] for v in fr)
    # the tone's two channels are a sine and a cosine: together they never fall silent
    end = on[1] + gap + rate // 100
    if end >= n or any(fr[0] ** 2 + fr[1] ** 2 < (level / 2) ** 2 for fr in dry[off[0] - window:end]):
        print(f"bad the tone does not sound from before the switch off to a repeat after the switch on"
              f" (tapped {n} frames, sound from {first}, switches from {off[0]} and {on[0]}, repeat {gap} after)")
        return 2

    s1 = next((i for i in range(n) if out[i] != ref[i]), None)
    if s1 is None:
        print("bad the output never leaves the render without the switch: the plug-in was never bypassed")
        return 1
    check(off[0] <= s1 <= off[1],
          f"the output is the render without the switch bit for bit ({s1 - first} frames of sound) up to"
          f" frame {s1}, from where the switch off can act ({off[0]} to {off[1]})")

    worst = 0.0
    for k in range(fade):
        share = (k + 1) / fade
        i = s1 + k
        for c in range(2):
            worst = max(worst, abs(out[i][c] - (ref[i][c] * (1 - share) + dry[i][c] * share)))
    check(worst <= 1e-6, f"the switch off is a {fade}-frame straight-line crossfade from the render to the input"
          f" (largest departure {worst:.3g})")
    step_off = largest_step(out, s1, s1 + fade + 1)
    own_off = max(largest_step(ref, s1 - window, s1 + window), largest_step(dry, s1 - window, s1 + window))
    hard = max(abs(ref[s1][c] - dry[s1][c]) for c in range(2))
    check(step_off <= 1.25 * own_off, f"largest step at the switch off {step_off:.4g}, the music's own {own_off:.4g}"
          f" (a hard switch there would step by {hard:.4g})")

    settled = s1 + fade
    bypassed = largest_difference(out, dry, settled, on[0])
    check(bypassed == 0.0, f"bypassed, the output is the input bit for bit (frames {settled} to {on[0]},"
          f" largest difference {bypassed:.3g})")

    # Until a repeat of what was played since the switch on can come round, the output is the input;
    # without the switch the repeats of before would sound there. The chorus in front of the loop
    # sweeps its delay by up to 9 ms, so a repeat of the switch on's sound can come that much sooner
    # than the tone's first one did: the window ends 10 ms short of the gap.
    before_repeat = on[0] + gap - rate // 100
    left_over = largest_difference(out, dry, on[0], before_repeat)
    repeats = largest_difference(ref, dry, on[0], before_repeat)
    check(left_over <= 1e-3 and repeats > 0.01,
          f"switched on again, the output is the input within 1e-3 until a new repeat can come"
          f" ({before_repeat - on[0]} frames):"
          f" largest difference {left_over:.3g}, where the repeats of before would reach {repeats:.3g}")
    step_on = largest_step(out, on[0], on[1] + fade + 1)
    own_on = max(largest_step(ref, on[0] - window, on[1] + window), largest_step(dry, on[0] - window, on[1] + window))
    check(step_on <= 1.25 * own_on, f"largest step at the switch on {step_on:.4g}, the music's own {own_on:.4g}")
    new_repeat = largest_difference(out, dry, on[1] + gap, on[1] + gap + rate // 100)
    check(new_repeat >= 0.05 * level,
          f"the plug-in plays again: its first repeat since the switch on is {new_repeat:.3g} over the input,"
          f" {gap} frames after it (tone level {level:.3g})")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Makes every sound of the game: 16-bit mono WAV files in assets/sounds/.

Only the standard library. Each sound has its own fixed seed, so a run makes the same files.
One-shots are 44.1 kHz and start and end at silence; the loops (ambient bed, menu music,
heartbeat, slow-motion drone) are 22.05 kHz and wrap without a seam: whatever rings past the
loop's end is folded back onto its start.

    python3 assets/src/sounds.py [OUT_DIR]     # writes the files (default: assets/sounds)
    python3 assets/src/sounds.py --report DIR  # peak, RMS, clipped samples and length of each file
"""

import math
import os
import random
import struct
import sys
import wave

SHOT_RATE = 44100
LOOP_RATE = 22050
TAU = 2 * math.pi


# ------------------------------------------------------------------ building blocks

def silence(seconds, rate):
    return [0.0] * int(seconds * rate)


def mix_into(dst, src, at=0, gain=1.0, wrap=False):
    n = len(dst)
    for i, v in enumerate(src):
        j = at + i
        if j >= n:
            if not wrap:
                break
            j %= n
        dst[j] += v * gain
    return dst


def lowpass(x, cutoff, rate):
    a = 1 - math.exp(-TAU * cutoff / rate)
    y, out = 0.0, []
    for v in x:
        y += a * (v - y)
        out.append(y)
    return out


def highpass(x, cutoff, rate):
    low = lowpass(x, cutoff, rate)
    return [a - b for a, b in zip(x, low)]


def bandpass(x, centre, q, rate):
    """Two-pole resonant band-pass (constant peak gain)."""
    w = TAU * centre / rate
    alpha = math.sin(w) / (2 * q)
    b0, b2 = alpha, -alpha
    a0, a1, a2 = 1 + alpha, -2 * math.cos(w), 1 - alpha
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for v in x:
        y = (b0 * v + b2 * x2 - a1 * y1 - a2 * y2) / a0
        x2, x1, y2, y1 = x1, v, y1, y
        out.append(y)
    return out


def noise(n, rng):
    return [rng.uniform(-1, 1) for _ in range(n)]


def env_exp(n, rate, decay, attack=0.002):
    a = max(1, int(attack * rate))
    return [min(1.0, i / a) * math.exp(-decay * i / rate) for i in range(n)]


def mul(x, e):
    return [a * b for a, b in zip(x, e)]


def sweep_sine(n, rate, f0, f1, k):
    """A sine whose frequency falls from f0 towards f1 at rate k (1/s)."""
    ph, out = 0.0, []
    for i in range(n):
        t = i / rate
        ph += TAU * (f1 + (f0 - f1) * math.exp(-k * t)) / rate
        out.append(math.sin(ph))
    return out


def normalise(x, peak):
    m = max(abs(v) for v in x) or 1.0
    return [v * peak / m for v in x]


def fade_edges(x, rate, ms=3):
    n = min(len(x) // 2, int(rate * ms / 1000) + 1)
    for i in range(n):
        g = i / n
        x[i] *= g
        x[-1 - i] *= g
    x[0] = x[-1] = 0.0
    return x


def soft_clip(x, drive):
    k = math.tanh(drive)
    return [math.tanh(drive * v) / k for v in x]


# ------------------------------------------------------------------ guns

def gunshot(seed, length, crack_hz, crack_q, crack_decay, body_hz, body_decay, tail_decay,
            tail_cut, drive, echo=0.0, rate=SHOT_RATE):
    rng = random.Random(seed)
    n = int(length * rate)
    crack = mul(bandpass(noise(n, rng), crack_hz, crack_q, rate), env_exp(n, rate, crack_decay, 0.0005))
    crack = normalise(crack, 1.0)
    body = mul(sweep_sine(n, rate, body_hz * 2.2, body_hz, 30), env_exp(n, rate, body_decay, 0.001))
    tail = mul(lowpass(noise(n, rng), tail_cut, rate), env_exp(n, rate, tail_decay, 0.004))
    tail = normalise(tail, 1.0)
    out = [0.9 * c + 0.8 * b + 0.35 * t for c, b, t in zip(crack, body, tail)]
    if echo:
        d = int(echo * rate)
        late = lowpass(out, 1800, rate)
        mix_into(out, late, d, 0.25)
        mix_into(out, late, 2 * d, 0.1)
    out = soft_clip(out, drive)
    return fade_edges(normalise(out, 0.89), rate)


def guns():
    return {
        # small, sharp and bright
        "gun_pistol": gunshot(101, 0.32, 3200, 0.9, 60, 190, 28, 12, 2500, 1.6),
        # light and short, so a fast rattle stays clear
        "gun_smg": gunshot(102, 0.16, 4200, 1.1, 85, 230, 45, 28, 3200, 1.4),
        # a middle crack with some body
        "gun_carbine": gunshot(103, 0.40, 2600, 0.8, 48, 140, 20, 9, 2000, 1.8),
        # a low, wide boom
        "gun_shotgun": gunshot(104, 0.75, 1200, 0.5, 30, 75, 9, 5, 900, 2.4),
        # a hard crack that rings back off the hills
        "gun_rifle": gunshot(105, 1.00, 3000, 0.7, 40, 110, 14, 5, 1600, 2.0, echo=0.22),
        # heavy and chunky, short enough for bursts
        "gun_lmg": gunshot(106, 0.28, 1900, 0.7, 55, 95, 22, 16, 1400, 2.2),
    }


def knife(rate=SHOT_RATE):
    rng = random.Random(107)
    n = int(0.22 * rate)
    src = noise(n, rng)
    out, x1, x2, y1, y2 = [], 0.0, 0.0, 0.0, 0.0
    for i, v in enumerate(src):  # a band that sweeps up: the blade passing by
        t = i / n
        w = TAU * (500 + 3500 * t * t) / rate
        alpha = math.sin(w) / 3.0
        a0, a1, a2 = 1 + alpha, -2 * math.cos(w), 1 - alpha
        y = (alpha * v - alpha * x2 - a1 * y1 - a2 * y2) / a0
        x2, x1, y2, y1 = x1, v, y1, y
        out.append(y * math.sin(math.pi * t) ** 2)
    return fade_edges(normalise(out, 0.6), rate)


# ------------------------------------------------------------------ gear and bodies

def ping(rate, freq, decay, length):
    n = int(length * rate)
    return [math.sin(TAU * freq * i / rate) * math.exp(-decay * i / rate) for i in range(n)]


def click_burst(rng, rate, freqs, length=0.03, decay=180):
    n = int(length * rate)
    out = [0.0] * n
    for f in freqs:
        mix_into(out, ping(rate, f, decay, length), 0, 0.5)
    mix_into(out, mul(highpass(noise(n, rng), 2000, rate), env_exp(n, rate, 400, 0.0002)), 0, 0.7)
    return out


def reload_out(rate=SHOT_RATE):
    # the catch clicks, the magazine slides out
    rng = random.Random(201)
    out = silence(0.38, rate)
    mix_into(out, click_burst(rng, rate, [2400, 3700]), int(0.01 * rate))
    n = int(0.16 * rate)
    slide = mul(bandpass(noise(n, rng), 1500, 1.5, rate), [math.sin(math.pi * i / n) for i in range(n)])
    mix_into(out, slide, int(0.06 * rate), 0.35)
    mix_into(out, click_burst(rng, rate, [1300, 2100], 0.05, 90), int(0.22 * rate), 0.8)
    return fade_edges(normalise(out, 0.7), rate)


def reload_in(rate=SHOT_RATE):
    # the magazine seats with a clack, then the slide racks: click-clack
    rng = random.Random(202)
    out = silence(0.45, rate)
    mix_into(out, click_burst(rng, rate, [900, 1700], 0.06, 70), int(0.01 * rate))
    mix_into(out, click_burst(rng, rate, [2800, 4100]), int(0.2 * rate), 0.8)
    mix_into(out, click_burst(rng, rate, [2200, 3300], 0.04, 120), int(0.29 * rate))
    return fade_edges(normalise(out, 0.7), rate)


def voice(rate, n, f0, f1, k, formants, rng, breath=0.15):
    """A buzzy falling tone through a few formant bands: grunt-like, not speech."""
    ph, src = 0.0, []
    for i in range(n):
        t = i / rate
        f = f1 + (f0 - f1) * math.exp(-k * t)
        f *= 1 + 0.01 * math.sin(TAU * 5.5 * t)
        ph = (ph + f / rate) % 1.0
        src.append(2 * ph - 1 + breath * rng.uniform(-1, 1))
    out = [0.0] * n
    for fc, q, g in formants:
        mix_into(out, bandpass(src, fc, q, rate), 0, g)
    return out


def thud(rate, length, f0, f1, decay, rng, noise_gain=0.5):
    n = int(length * rate)
    body = mul(sweep_sine(n, rate, f0, f1, 25), env_exp(n, rate, decay, 0.001))
    knock = mul(lowpass(noise(n, rng), 600, rate), env_exp(n, rate, decay * 2, 0.0005))
    return [b + noise_gain * k for b, k in zip(body, normalise(knock, 1.0))]


def hurt(rate=SHOT_RATE):
    rng = random.Random(301)
    n = int(0.42 * rate)
    out = silence(0.42, rate)
    mix_into(out, thud(rate, 0.25, 140, 60, 18, rng), 0, 0.9)
    grunt = voice(rate, int(0.3 * rate), 170, 120, 6, [(600, 4, 1.0), (1100, 5, 0.6), (2500, 6, 0.2)], rng)
    grunt = mul(grunt, [math.sin(math.pi * min(1.0, i / len(grunt))) ** 0.7 for i in range(len(grunt))])
    mix_into(out, normalise(grunt, 0.6), int(0.02 * rate))
    out = out[:n]
    return fade_edges(normalise(out, 0.85), rate)


def death(seed, length, f0, f1, fall_at, rate=SHOT_RATE):
    rng = random.Random(seed)
    out = silence(length, rate)
    g_len = int(fall_at * rate)
    groan = voice(rate, g_len, f0, f1, 2.2, [(500, 3, 1.0), (900, 4, 0.7), (2400, 6, 0.2)], rng, 0.25)
    groan = mul(groan, [math.sin(math.pi * i / g_len) ** 0.6 for i in range(g_len)])
    mix_into(out, normalise(groan, 0.7), 0)
    mix_into(out, thud(rate, 0.45, 110, 45, 9, rng, 0.8), int(fall_at * 0.85 * rate), 0.9)
    return fade_edges(normalise(out, 0.85), rate)


def hit_marker(rate=SHOT_RATE):
    rng = random.Random(401)
    n = int(0.1 * rate)
    tone = ping(rate, 1250, 45, 0.1)
    knock = mul(bandpass(noise(n, rng), 2600, 2, rate), env_exp(n, rate, 70, 0.0005))
    out = [0.55 * a + 0.6 * b for a, b in zip(tone, normalise(knock, 1.0))]
    return fade_edges(normalise(out, 0.7), rate)


def footstep(seed, tone, rate=SHOT_RATE):
    rng = random.Random(seed)
    n = int(0.16 * rate)
    heel = mul(lowpass(noise(n, rng), 700, rate), env_exp(n, rate, 35, 0.002))
    grit = mul(bandpass(noise(n, rng), 2200, 1.2, rate), env_exp(n, rate, 60, 0.004))
    body = mul(sweep_sine(n, rate, tone * 1.6, tone, 40), env_exp(n, rate, 40, 0.002))
    out = [0.8 * h + 0.25 * g + 0.5 * b for h, g, b in zip(normalise(heel, 1), normalise(grit, 1), body)]
    return fade_edges(normalise(out, 0.5), rate)


def ui_click(rate=SHOT_RATE):
    rng = random.Random(501)
    n = int(0.05 * rate)
    tick = ping(rate, 1900, 110, 0.05)
    snap = mul(highpass(noise(n, rng), 3000, rate), env_exp(n, rate, 500, 0.0002))
    out = [0.7 * a + 0.3 * b for a, b in zip(tick, normalise(snap, 1))]
    return fade_edges(normalise(out, 0.55), rate)


# ------------------------------------------------------------------ music

def note_hz(midi):
    return 440.0 * 2 ** ((midi - 69) / 12)


def tone(rate, freq, length, decay, harmonics=((1, 1.0),), attack=0.005):
    n = int(length * rate)
    a = max(1, int(attack * rate))
    out = []
    for i in range(n):
        t = i / rate
        v = sum(g * math.sin(TAU * freq * h * t) for h, g in harmonics)
        out.append(v * min(1.0, i / a) * math.exp(-decay * t))
    return out


def sting(notes, step, hold, decay_last, seed, rate=SHOT_RATE, chord_end=None):
    del seed  # a sting has no noise in it
    total = step * (len(notes) - 1) + hold
    out = silence(total, rate)
    bell = ((1, 1.0), (2, 0.35), (3, 0.12), (4.2, 0.05))
    for k, m in enumerate(notes):
        last = k == len(notes) - 1
        length = hold if last else step * 2.5
        mix_into(out, tone(rate, note_hz(m), length, decay_last if last else 6, bell), int(k * step * rate), 0.5)
    for m in chord_end or []:
        mix_into(out, tone(rate, note_hz(m), hold, decay_last, bell), int((len(notes) - 1) * step * rate), 0.3)
    return fade_edges(normalise(out, 0.8), rate, 8)


def menu_music(rate=LOOP_RATE):
    """Eight bars at 96 beats a minute in A minor: pad chords, a walking bass and soft drums."""
    rng = random.Random(601)
    beat = 60 / 96
    bars = 8
    total = bars * 4 * beat
    out = silence(total, rate)
    # Am F C G | Am F G E
    chords = [(57, 60, 64), (53, 57, 60), (55, 60, 64), (55, 59, 62),
              (57, 60, 64), (53, 57, 60), (55, 59, 62), (56, 59, 64)]
    roots = [45, 41, 48, 43, 45, 41, 43, 40]
    pad_h = ((1, 1.0), (2, 0.3), (3, 0.12), (4, 0.05))
    for b, chord in enumerate(chords):
        at = int(b * 4 * beat * rate)
        for m in chord:
            n = int(4 * beat * rate)
            p = tone(rate, note_hz(m), 4 * beat, 0.35, pad_h, attack=0.25)
            # soften the chord's release so bars join smoothly
            for i in range(n - int(0.2 * rate), n):
                p[i] *= (n - i) / (0.2 * rate)
            mix_into(out, p, at, 0.12, wrap=True)
        for k, step in enumerate((0, 0, 7, 0, 12, 7, 0, 7)):  # eighth notes
            m = roots[b] + step - (12 if step == 12 else 0)
            bass = tone(rate, note_hz(m), beat * 0.5, 5, ((1, 1.0), (2, 0.25)), attack=0.004)
            mix_into(out, bass, at + int(k * beat * 0.5 * rate), 0.18, wrap=True)
        # an arpeggio on the off-beats, quiet, for some movement
        for k in range(4):
            m = chord[(k + b) % 3] + 12
            arp = tone(rate, note_hz(m), beat, 7, ((1, 1.0), (2, 0.15)))
            mix_into(out, arp, at + int((k + 0.5) * beat * rate), 0.06, wrap=True)
    n_kick = int(0.3 * rate)
    kick = mul(sweep_sine(n_kick, rate, 150, 48, 35), env_exp(n_kick, rate, 14, 0.001))
    n_sn = int(0.22 * rate)
    snare = [0.6 * a + 0.4 * b for a, b in zip(
        mul(bandpass(noise(n_sn, rng), 1800, 0.8, rate), env_exp(n_sn, rate, 22, 0.001)),
        mul(sweep_sine(n_sn, rate, 260, 180, 20), env_exp(n_sn, rate, 30, 0.001)))]
    snare = normalise(snare, 1.0)
    n_hat = int(0.06 * rate)
    hat = normalise(mul(highpass(noise(n_hat, rng), 6000, rate), env_exp(n_hat, rate, 70, 0.0005)), 1.0)
    for b in range(bars * 4):
        at = int(b * beat * rate)
        if b % 2 == 0:
            mix_into(out, kick, at, 0.22, wrap=True)
        else:
            mix_into(out, snare, at, 0.12, wrap=True)
        mix_into(out, hat, at + int(0.5 * beat * rate), 0.05, wrap=True)
    return normalise(lowpass(out, 5000, rate), 0.6)


# ------------------------------------------------------------------ loops

def wind_bed(rate=LOOP_RATE):
    """Wind over open ground with a far-off rumble now and then; 20 s, seamless."""
    rng = random.Random(701)
    length = 20.0
    n = int(length * rate)
    src = noise(n, rng)
    out = [0.0] * n
    # a band whose centre and loudness drift with slow sines whose periods divide the loop
    lo = lowpass(src, 900, rate)
    band = bandpass(src, 420, 0.7, rate)
    for i in range(n):
        t = i / rate
        gust = 0.55 + 0.25 * math.sin(TAU * t / 10 + 1.0) + 0.15 * math.sin(TAU * t / 4 + 0.3) \
            + 0.05 * math.sin(TAU * t / 2.5)
        out[i] = gust * (0.8 * lo[i] + 0.5 * band[i] * (0.5 + 0.5 * math.sin(TAU * t / 5)))
    for at, gain in ((3.1, 0.5), (11.7, 0.35), (16.4, 0.45)):  # distant thumps
        m = int(2.5 * rate)
        rumble = mul(lowpass(lowpass(noise(m, rng), 120, rate), 120, rate), env_exp(m, rate, 1.6, 0.08))
        mix_into(out, normalise(rumble, 1.0), int(at * rate), gain, wrap=True)
    return crossfade_loop(normalise(out, 0.4), rate, 0.5)


def crossfade_loop(x, rate, seconds):
    """Blends the loop's last `seconds` under its start, then drops them: the end runs into the start."""
    m = int(seconds * rate)
    head, tail = x[:m], x[-m:]
    body = x[:-m]
    for i in range(m):
        g = i / m
        body[i] = head[i] * math.sqrt(g) + tail[i] * math.sqrt(1 - g)
    return body


def heartbeat(rate=LOOP_RATE):
    """Lub-dub at 75 beats a minute; one beat is the loop."""
    rng = random.Random(801)
    length = 0.8
    out = silence(length, rate)
    # the knock on top of each thump is what small speakers play
    mix_into(out, thud(rate, 0.25, 95, 48, 16, rng, 0.6), 0, 1.0, wrap=True)
    mix_into(out, thud(rate, 0.22, 80, 42, 18, rng, 0.45), int(0.22 * rate), 0.65, wrap=True)
    return normalise(lowpass(out, 900, rate), 0.8)


def slowmo_drone(rate=LOOP_RATE):
    """A low beating hum with a dark hiss; every partial makes whole cycles in the loop."""
    rng = random.Random(901)
    length, fade = 4.0, 0.25
    n = int((length + fade) * rate)
    # the upper partials let small speakers, which cannot play 55 Hz, carry the drone too
    partials = [(55.0, 1.0), (55.5, 0.7), (82.5, 0.4), (110.25, 0.35), (164.75, 0.2), (220.5, 0.22),
                (330.75, 0.1)]
    out = []
    for i in range(n):
        t = i / rate
        v = sum(g * math.sin(TAU * f * t) for f, g in partials)
        out.append(v * (0.85 + 0.15 * math.sin(TAU * t / length)))
    hiss = lowpass(lowpass(noise(n + rate, rng), 250, rate), 250, rate)[rate:]  # settled, no start-up
    mix_into(out, normalise(hiss, 1.0), 0, 0.25)
    return crossfade_loop(normalise(out, 0.55), rate, fade)


# ------------------------------------------------------------------ output

def sounds():
    s = dict(guns())
    s.update({
        "knife": knife(),
        "reload_out": reload_out(),
        "reload_in": reload_in(),
        "hurt": hurt(),
        "player_death": death(311, 1.5, 190, 85, 1.0),
        "enemy_death": death(312, 1.0, 240, 110, 0.6),
        "hit": hit_marker(),
        "step_a": footstep(451, 85),
        "step_b": footstep(452, 72),
        "click": ui_click(),
        "complete": sting([72, 76, 79, 84], 0.13, 1.1, 2.5, 511, chord_end=[64, 67]),
        "fail": sting([69, 65, 62, 57], 0.2, 1.3, 2.0, 512, chord_end=[53, 60]),
    })
    loops = {
        "ambient": wind_bed(),
        "music_menu": menu_music(),
        "heartbeat": heartbeat(),
        "slowmo": slowmo_drone(),
    }
    return s, loops


def write(path, samples, rate):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, round(v * 32767)))) for v in samples))


def report(directory):
    total = 0
    for name in sorted(os.listdir(directory)):
        if not name.endswith(".wav"):
            continue
        path = os.path.join(directory, name)
        with wave.open(path, "rb") as w:
            rate, n = w.getframerate(), w.getnframes()
            data = struct.unpack("<%dh" % n, w.readframes(n))
        peak = max(abs(v) for v in data) / 32767
        rms = math.sqrt(sum(v * v for v in data) / n) / 32767
        clipped = sum(1 for v in data if abs(v) >= 32767)
        size = os.path.getsize(path)
        total += size
        print("%-16s %6d Hz %6.2f s  peak %5.1f dBFS  rms %6.1f dBFS  clipped %d  %7d bytes" % (
            name, rate, n / rate, 20 * math.log10(peak), 20 * math.log10(rms), clipped, size))
    print("total %d bytes" % total)


def main(argv):
    if len(argv) > 1 and argv[1] == "--report":
        report(argv[2] if len(argv) > 2 else "assets/sounds")
        return 0
    out = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "sounds")
    os.makedirs(out, exist_ok=True)
    shots, loops = sounds()
    for name, data in shots.items():
        write(os.path.join(out, name + ".wav"), data, SHOT_RATE)
    for name, data in loops.items():
        write(os.path.join(out, name + ".wav"), data, LOOP_RATE)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

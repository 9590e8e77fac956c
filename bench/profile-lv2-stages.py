#!/usr/bin/env python3
"""Where each flavour's time goes in the LV2 build: every flavour played alone through lilv
(velmor_lv2_peer_bench --profile) under `perf record -g`, and each sample in the plug-in put to
the engine stage its code belongs to. Most stages are inlined into processChunk, so perf's own
report names little more than that function; here each sampled address is traced through the
functions inlined at it (addr2line -i), and the sample goes to the first stage of STAGES whose
function or source file its chain names. What is left of processChunk is its own code (mixing,
smoothers, the chunk's loops).

The library needs its debug information: a tree configured with -DCMAKE_CXX_FLAGS=-g builds the
same machine code (GCC's -g does not change code generation; compare the .text sections with
objcopy to be sure) plus the tables this reads.

usage: bench/profile-lv2-stages.py BENCH [--bundle LV2_BUNDLE] [--cpu N] [--seconds S]
                                   [--block N] [--flavour NAME]... [--asleep] [--keep DIR]
  BENCH is a build's bench/velmor_lv2_peer_bench; the bundle defaults to that build's. With
  --asleep each flavour is profiled asleep (--profile's --asleep): S seconds of silence once its
  output has stayed exactly zero, 20000 by default.
Prints one column per flavour: each stage's share of the samples of the playing thread (the host's
copies and the kernel included, as `outside`).
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

FLAVOURS = ['Clean', 'Wide', 'Long tail', 'Psy delay', 'Dub']


def has(*names):
    """Whether a frame of the chain is so named, or has its code in a file so named."""
    return lambda chain: any(any(n in f or n in where for n in names) for f, where in chain)


def equaliser(chain):
    """The three EQ bands: a lambda of AudioDevEffect.cpp that runs biquad steps."""
    for i, (f, where) in enumerate(chain):
        if f == 'operator' and where.startswith('AudioDevEffect.cpp'):
            return any('Biquad' in g for g, _ in chain[:i])
    return False


# In order: the first that matches a sample's chain takes the sample. The sleep's own work comes
# first: it steps the same followers and phases the stages below hold.
STAGES = [
    ('sleep: modulation batches', has('ModulationAhead')),
    ('sleep: followers, phases stepped', has('stepAsleep', 'sweepIdle', 'followSilentKey', 'sleepThrough')),
    ('sleep: silent block test, clearing', has('takeBlockAsIs', 'clearIfSilent', 'sleepsWithoutSubnormals')),
    ('limiter (feedback lines)', has('PeakLimiter')),
    ('ducker', has('DuckerStereo')),
    ('transient shaper', has('TransientShaper')),
    ('reverb tail (MyTail)', has('MyTail')),
    ('reverb room (MyRoom)', has('MyRoom')),
    ('reverb, the rest', has('ReverbAlgo::Reverb::', 'Reverb.cpp', 'ReverbAdvancedStereo')),
    ('sin/sinCos blocks', has('FastMath::sinBlock', 'FastMath::sinCosBlock')),
    ('exp2 block', has('FastMath::exp2Block')),
    ('log2 block', has('FastMath::log2Block')),
    ('tanh block', has('FastMath::tanhBlock')),
    ('3-band EQ (biquads)', equaliser),
    ('phaser (stages, swept design)', has('Phaser', 'designSweptPairs')),
    ('wobble chain', has('WobbleChain', 'WobbleVoice')),
    ('down-sampler', has('DownSampler')),
    ('tape (with its filters)', has('Tape<', 'Tape.h')),
    ('chorus voices', has('ChorusVoice')),
    ('feedback loop filters', lambda c: has('TamrikDelay')(c) and has('runBand', 'Biquad')(c)),
    ('feedback lines (read, write)', has('TamrikDelay', 'DelayUnit')),
    ('pre-delay', has('Delay::Delay<1000>')),
    ('level followers, meters', has('LevelFollower', 'MeterLevelSource')),
    ('modulation LFO', has('ModulationLfo')),
    ('smoothers', has('SmootherGeneric')),
    ('other biquads', has('Biquad')),
    ('processChunk, own code', lambda c: 'processChunk' in c[-1][0]),
    ('float/double (processFloatBlock)', lambda c: 'processFloatBlock' in c[-1][0]),
]


def without_arguments(function):
    function = re.sub(r'\s+const$', '', function.strip())
    return re.sub(r'\((?:[^()]|\([^()]*\))*\)$', '', function)


def inline_chains(library, addresses):
    """addr2line -i for each address: [(function, file:line)], innermost first, the symbol last."""
    text = subprocess.run(['addr2line', '-i', '-f', '-C', '-a', '-e', library],
                          input=''.join('%x\n' % a for a in addresses), capture_output=True, text=True,
                          check=True).stdout.splitlines()
    chains, current, i = {}, None, 0
    while i < len(text):
        if text[i].startswith('0x'):
            current = int(text[i], 16)
            chains[current] = []
            i += 1
            continue
        chains[current].append((without_arguments(text[i]), text[i + 1].split(' ')[0].split('/')[-1]))
        i += 2
    return chains


def stage_shares(recording, library):
    name = os.path.basename(library)
    lines = subprocess.run(['perf', 'script', '-i', recording, '--show-mmap-events', '-F', 'ip,sym,dso',
                            '--no-inline', '-G'], capture_output=True, text=True, check=True).stdout.splitlines()
    start = offset = None
    in_library = collections.Counter()
    shares = collections.Counter()
    total = 0
    for line in lines:
        if 'PERF_RECORD_MMAP' in line:
            m = re.search(r'\[(0x[0-9a-f]+)\((0x[0-9a-f]+)\) @ (0x[0-9a-f]+|0) .*?\]: r-xp (\S+)', line)
            if m and m.group(4).endswith('/' + name):
                start, offset = int(m.group(1), 16), int(m.group(3), 16)
            continue
        parts = line.split()
        if len(parts) < 2:
            continue
        total += 1
        if parts[-1].endswith('/' + name + ')') and start is not None:
            # The library's own address of the sample, as addr2line takes it.
            in_library[int(parts[0], 16) - start + offset] += 1
        else:
            symbol = ' '.join(parts[1:-1])
            where = symbol.split('+')[0] if re.search('mem(move|cpy|set)', symbol) else parts[-1].strip('()').split('/')[-1]
            shares['outside: ' + where] += 1
    chains = inline_chains(library, sorted(in_library))
    for address, count in in_library.items():
        chain = chains.get(address) or [('?', '?')]
        label = next((label for label, matches in STAGES if matches(chain)), 'other: ' + chain[-1][0][:40])
        shares[label] += count
    return {k: 100.0 * v / total for k, v in shares.items()}, total


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('bench')
    parser.add_argument('--bundle')
    parser.add_argument('--cpu')
    parser.add_argument('--seconds')
    parser.add_argument('--asleep', action='store_true')
    parser.add_argument('--block', default='256')
    parser.add_argument('--flavour', action='append')
    parser.add_argument('--keep', help='leave the recordings in this folder')
    args = parser.parse_args()
    seconds = args.seconds or ('20000' if args.asleep else '600')
    build = os.path.dirname(os.path.dirname(os.path.abspath(args.bench)))
    bundle = args.bundle or os.path.join(build, 'Velmor_artefacts', 'Release', 'LV2', 'Velmor.lv2')
    library = os.path.join(bundle, 'Velmor.so')
    sections = subprocess.run(['readelf', '-S', library], capture_output=True, text=True).stdout
    if '.debug_info' not in sections:
        sys.exit('%s has no debug information: configure its tree with -DCMAKE_CXX_FLAGS=-g' % library)

    folder = args.keep or tempfile.mkdtemp(prefix='velmor-stages-')
    os.makedirs(folder, exist_ok=True)
    columns = []
    for flavour in args.flavour or FLAVOURS:
        recording = os.path.join(folder, flavour.replace(' ', '') + '.data')
        pin = ['taskset', '-c', args.cpu] if args.cpu else []
        # -D: the first half second (the input's generation, loading, warm-up) is left out.
        run = subprocess.run(['perf', 'record', '-q', '-g', '-F', '10000', '-D', '500', '-o', recording] + pin +
                             [args.bench, '--profile', flavour, '--seconds', seconds, '--block', args.block,
                              '--bundle', 'profiled=' + bundle] + (['--asleep'] if args.asleep else []),
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(run.stderr)
        print(run.stdout.strip())
        columns.append((flavour, stage_shares(recording, library)))
        if not args.keep:
            os.remove(recording)
    if not args.keep:
        os.rmdir(folder)

    labels = [label for label, _ in STAGES]
    others = sorted({k for _, (s, _) in columns for k in s if k not in labels},
                    key=lambda k: -max(s.get(k, 0) for _, (s, _) in columns))
    print('\n%-34s' % "share of the thread's samples" + ''.join('%11s' % f for f, _ in columns))
    for label in labels + others:
        if max(s.get(label, 0) for _, (s, _) in columns) >= 0.3:
            print('%-34s' % label[:34] + ''.join('%10.1f%%' % s.get(label, 0) for _, (s, _) in columns))
    print('%-34s' % 'samples' + ''.join('%11d' % t for _, (_, t) in columns))


if __name__ == '__main__':
    main()

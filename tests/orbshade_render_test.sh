#!/usr/bin/env bash
# End-to-end checks of orbshade-render: exit statuses, messages and image output.
# Usage: orbshade_render_test.sh PATH_TO_TOOL SCENES_DIR PNG_TO_PPM
set -u
tool=$1
scenes=$2
png_to_ppm=$3  # decodes a PNG with libpng, to check the tool's own encoder
# shellcheck source=test_helpers.sh
. "$(cd "$(dirname "$0")" && pwd)/test_helpers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# A buffer that cannot be allocated must be refused, also under the sanitizers.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:allocator_may_return_null=1"

# Standard error holds nothing but, for a scene with warnings, the line that
# points at --check (the sample scenes may have some: three spheres move).
quiet_err() { ! grep -qv ': [0-9]* warnings\? (orbshade-render --check ' err; }

status() {  # status EXPECTED COMMAND...: runs the command, output to out/err
    local expected=$1
    shift
    "$@" >out 2>err
    local got=$?
    [ "$got" = "$expected" ] || { echo "  exit $got, expected $expected: $*"; cat err; return 1; }
}

# A scene that does not load: the loader's line alone on standard output, status 1.
check "missing scene" status 1 "$tool" --scene nowhere.txt
check "missing scene message" cmp -s out <(printf 'Mal formed Scene file : No Scene section.\n')
check "missing scene cause" cmp -s err <(printf 'orbshade-render: cannot open nowhere.txt: No such file or directory\n')
printf 'Scene{Version.Major=1;Version.Minor=2;}' >bad.txt
check "wrong version" status 1 "$tool" --scene bad.txt
check "wrong version message" cmp -s out <(printf 'Mal formed Scene file : Wrong scene file version.\n')
check "default scene file is scene.txt" status 1 "$tool"
check "default scene message" grep -q 'No Scene section' out
check "default scene cause" grep -q 'cannot open scene.txt: No such file or directory' err
# Input without line ends (or any input beyond the limits) fails quickly, in bounded memory.
check "endless input" status 1 timeout 60 "$tool" --scene /dev/zero -o none.ppm
check "endless input message" grep -q 'No Scene section' out
check "endless input cause" grep -q 'dev/zero: file too large' err
# A folder stands for its scene.txt, which it must hold.
check "a folder without scene.txt" status 1 "$tool" --scene . -o none.ppm
check "a folder without scene.txt cause" cmp -s err <(printf 'orbshade-render: cannot open ./scene.txt: No such file or directory\n')
check "a folder without scene.txt, positional" status 1 "$tool" ./ -o none.ppm
check "a folder without scene.txt, positional cause" grep -q 'cannot open ./scene.txt:' err

# Bad arguments: usage on standard error, status 2.
for args in "--bogus" "--size" "--size 10" "--size 10x" "--size axb" "--frames -1" \
            "--frames x" "--threads 0" "--threads 100000" "stray"; do
    # shellcheck disable=SC2086
    check "bad arguments: $args" status 2 "$tool" --scene "$scenes/example/scene.txt" $args
    check "usage for: $args" grep -q '^usage: orbshade-render' err
done
for args in "-o x.jpg" "-o x.tif" "-o frames%s.png" "-o a%d%d.png" "-- stray" \
            "--every-frame -o one.ppm" "--explain 1" "--explain 1,2,3" "--explain -1,2" \
            "--explain x,y" "--explain 1,2 -o x.ppm" "--explain 1,2 --check" \
            "--explain 1,2 --bench" "--explain 1,2 --every-frame"; do
    # shellcheck disable=SC2086
    check "refused: $args" status 2 "$tool" --scene "$scenes/example/scene.txt" $args
done
check "a scene named twice" status 2 "$tool" --scene "$scenes/example" "$scenes/default"
check "a scene named twice message" grep -q 'the scene is named twice' err
check "two scenes" status 2 "$tool" "$scenes/example" "$scenes/default"
check "every frame to one file message" status 2 "$tool" "$scenes/example" --every-frame -o one.ppm
check "every frame to one file says where it can go" grep -q -- '--every-frame writes to -o - or to a name with a frame number' err
check "explain a malformed pixel message" status 2 "$tool" "$scenes/example" --explain 3
check "explain a malformed pixel says the form" grep -q "column and row, as in --explain 320,240" err
for pixel in 640,0 0,480 2147483647,2147483647; do
    check "explain $pixel outside 640x480" status 2 "$tool" "$scenes/example" --explain "$pixel"
    check "explain $pixel message" grep -q "explain $pixel: the image is 640x480, columns 0 to 639 and rows 0 to 479" err
done
check "explain outside a --size" status 2 "$tool" "$scenes/example" --size 8x4 --explain 7,4
check "unknown extension message" "$tool" --scene "$scenes/example/scene.txt" -o x.jpg 2>&1 >/dev/null |
    grep -q 'unknown image format ".jpg"'
check "version" status 0 "$tool" --version
check "version text" grep -qx 'orbshade-render [0-9]*\.[0-9]*\.[0-9]*' out
check "help" status 0 "$tool" --help
check "help text" grep -q '^usage: orbshade-render' out
check "empty image name" status 2 "$tool" --scene "$scenes/example/scene.txt" -o ''
check "empty image name message" grep -q 'the image name is empty' err
# What standard output could not take fails the run, with the reason.
check "help to a full disk" status 1 bash -c '"$@" >/dev/full' _ "$tool" --help
check "help to a full disk reason" grep -q 'cannot write standard output: No space left on device' err
check "timings to a full disk" status 1 bash -c '"$@" >/dev/full' _ "$tool" \
    --scene "$scenes/example/scene.txt" --size 8x8 --bench -o timed.ppm
# A file far larger than its text: the check reads it in pieces and still
# finds the error, and so does the render's cause line.
{
    printf 'Scene { Version.Major = 1; Version.Minor = 1; NumberOfMaterials = 2; }\n'
    printf 'Material0 { Diffuse = 1; }\n//'
    head -c 73400320 /dev/zero | tr '\0' x
    echo
} >long-comment.txt
# expect_cause NAME FILE PATTERN: --check and a render of FILE fail, each with
# PATTERN on standard error.
expect_cause() {
    check "check of $1" status 1 "$tool" --check --scene "$2"
    check "check of $1 says why" grep -q "$3" err
    check "render of $1" status 1 "$tool" --scene "$2" -o none.ppm
    check "render of $1 says why" grep -q "$3" err
}
expect_cause "a long file" long-comment.txt 'long-comment.txt:1: error: Material1 is missing'
rm -f long-comment.txt
# Text beyond what the checker holds: it says where it stops, also as the
# cause of a failed load.
{
    printf 'Scene { Version.Major = 1; Version.Minor = 1; NumberOfMaterials = 2; }\nMaterial0 {'
    head -c 8388608 /dev/zero | sed 's/\x0/Diffuse=1;/g'
    printf '}\n'
} >many-entries.txt
expect_cause "a long text" many-entries.txt 'many-entries.txt:2: warning: the check stops here'
rm -f many-entries.txt
# Scene text in diagnostics cannot reach the terminal as control bytes.
printf 'Scene { Version.Major = 1; Version.Minor = 1; }\nMat\033[31merial0 { Diffuse = 1; }\n' >escape.txt
check "control bytes checked" status 0 "$tool" --check --scene escape.txt
check "control bytes escaped" grep -qF 'Mat\x1b[31merial0' err
check "no control byte on the terminal" bash -c '! grep -q "$(printf "\033")" err'
# C1 controls too, raw (0x9B) and in UTF-8 (U+009B); other UTF-8 stays.
printf 'Scene { Version.Major = 1; Version.Minor = 1; }\nMat\x9b31m\xc2\x9b\xc3\xa9rial0 { }\n' >c1.txt
check "C1 controls checked" status 0 "$tool" --check --scene c1.txt
check "C1 controls escaped" grep -qF "c1.txt:2: warning: section 'Mat\x9b31m\xc2\x9b"$'\xc3\xa9'"rial0' is never read" err
check "no C1 control on the terminal" bash -c '! LC_ALL=C grep -q "$(printf "\x9b")" err'

# Nothing to render, or a buffer that cannot be allocated: status 2, no file.
for size in 0x480 640x0 -5x10; do
    check "size $size" status 2 "$tool" --scene "$scenes/example/scene.txt" --size "$size" -o none.png
    check "size $size message" grep -q 'nothing to render' err
done
printf 'Scene{Version.Major=1;Version.Minor=1;Image.Width=0;}' >empty.txt
check "zero width from the scene" status 2 "$tool" --scene empty.txt -o none.png
check "huge size" status 2 "$tool" --scene "$scenes/example/scene.txt" --size 100000x100000 -o none.png
check "huge size message" grep -q 'cannot allocate' err
check "no file written" test ! -e none.png
# Sizes whose byte count no allocation can ask for, from the command line and
# from the file.
check "largest size" status 2 "$tool" --scene "$scenes/example/scene.txt" \
    --size 2147483647x2147483647 -o none.png
check "largest size message" grep -q 'cannot allocate a 2147483647x2147483647 image' err
printf 'Scene{Version.Major=1;Version.Minor=1;Image.Width=2147483647;Image.Height=2147483647;}' \
    >largest.txt
check "largest size from the scene" status 2 "$tool" --scene largest.txt -o none.png
check "largest size from the scene message" grep -q 'cannot allocate' err
check "no file written" test ! -e none.png

# An animation split into ranges, as over the machines of a farm: each frame
# of a range is that frame of the whole run, and none before it is written.
"$tool" --scene "$scenes/default/scene.txt" --size 96x64 --frames 6 -o whole%02d.ppm 2>/dev/null
"$tool" --scene "$scenes/default/scene.txt" --size 96x64 --first-frame 4 --frames 6 \
    -o part%02d.ppm 2>/dev/null
for n in 04 05 06; do
    check "frame $n of a range is the whole run's" cmp -s whole$n.ppm part$n.ppm
done
check "a range writes no frame before its first" test ! -e part03.ppm
for bad in 0 7 x; do
    check "--first-frame $bad of 6 refused" status 2 "$tool" --scene "$scenes/default/scene.txt" \
        --first-frame $bad --frames 6 -o none.png
done

# A panned view (--origin, negative too) is the same region of a larger frame.
"$tool" --scene "$scenes/example/scene.txt" --size 40x30 --origin -7,5 -o panned.ppm 2>/dev/null
"$tool" --scene "$scenes/example/scene.txt" --size 60x50 --origin -17,-5 -o larger.ppm 2>/dev/null
region() {  # region FILE WIDTH X Y W H: the RGB bytes of a W x H region of a PPM
    local header=13  # "P6\nWW HH\n255\n": both sides of two digits here
    for ((row = $4; row < $4 + $6; ++row)); do
        dd if="$1" bs=1 skip=$((header + (row * $2 + $3) * 3)) count=$(($5 * 3)) status=none
    done
}
check "the panned view is that region of a larger frame" cmp -s \
    <(tail -c +14 panned.ppm) <(region larger.ppm 60 10 10 40 30)
for bad in 3 a,b 1,2,3 999999999999,0; do
    check "--origin $bad refused" status 2 "$tool" --scene "$scenes/example/scene.txt" \
        --origin "$bad" -o none.png
done

# Images: PPM on standard output equals the PPM file, PNG has its signature.
example=("$tool" --scene "$scenes/example/scene.txt" --size 40x30)
check "ppm to stdout" status 0 "${example[@]}" -o -
mv out stdout.ppm
check "ppm header" cmp -s <(head -c 13 stdout.ppm) <(printf 'P6\n40 30\n255\n')
check "ppm size" test "$(stat -c %s stdout.ppm)" = $((13 + 40 * 30 * 3))
check "ppm file" status 0 "${example[@]}" -o file.ppm
check "ppm file equals stdout" cmp -s file.ppm stdout.ppm
check "png file" status 0 "${example[@]}" -o image.png
check "png signature" cmp -s <(head -c 8 image.png) <(printf '\x89PNG\r\n\x1a\n')
check "default output frame.png" status 0 "${example[@]}"
check "frame.png written" test -s frame.png
check "--opt=value and attached short values" status 0 "$tool" --scene="$scenes/example/scene.txt" \
    --size=40x30 -oattached.ppm
check "same image" cmp -s attached.ppm stdout.ppm
check "options before --" status 0 "${example[@]}" -o dashes.ppm --
check "png decodes to the ppm's pixels" "$png_to_ppm" image.png decoded.ppm
check "png pixels" cmp -s decoded.ppm stdout.ppm
check "one thread" status 0 "${example[@]}" --threads 1 -o one.ppm
check "same image on one thread" cmp -s one.ppm stdout.ppm
# The scene as an argument or with --scene, as a file or as its folder.
for form in "$scenes/example/scene.txt" "$scenes/example" "$scenes/example/" \
            "--scene=$scenes/example" "--scene $scenes/example/"; do
    # shellcheck disable=SC2086
    check "scene named as $form" status 0 "$tool" $form --size 40x30 -o named.ppm
    check "scene named as $form, same image" cmp -s named.ppm stdout.ppm
done
check "options after the scene" status 0 "$tool" "$scenes/example" -o after.ppm --size 40x30
check "options after the scene, same image" cmp -s after.ppm stdout.ppm

# A failed write leaves the previous image as it was, and no temporary file.
cp file.ppm keep.ppm
check "write to a full disk" status 1 "${example[@]}" -o /dev/full
check "full disk reason" grep -q 'cannot write /dev/full: No space left on device' err
check "file size limit" status 1 bash -c 'ulimit -f 1; exec "$@"' _ "${example[@]}" --size 400x300 -o keep.ppm
check "file size limit reason" grep -q 'cannot write keep.ppm: File too large' err
check "old image kept" cmp -s keep.ppm file.ppm
check "no temporary file left" test "$(ls | grep -c tmp)" = 0
check "missing folder" status 1 "${example[@]}" -o nowhere/x.ppm
check "missing folder reason" grep -q 'cannot write nowhere/x.ppm: No such file or directory' err
check "replaces an image" status 0 "${example[@]}" --size 20x10 -o keep.ppm
check "replaced image" cmp -s <(head -c 12 keep.ppm) <(printf 'P6\n20 10\n255')
ln -s keep.ppm link.ppm
check "through a link" status 0 "${example[@]}" -o link.ppm
check "link kept" test -L link.ppm
check "link target written" cmp -s keep.ppm file.ppm
# A replaced image keeps its mode; links that lead nowhere are refused, not replaced.
cp file.ppm private.ppm
chmod 600 private.ppm
check "replaces a private image" status 0 "${example[@]}" --size 20x10 -o private.ppm
check "private image stays private" test "$(stat -c %a private.ppm)" = 600
ln -s nowhere.ppm dangling.ppm
check "dangling link refused" status 1 "${example[@]}" -o dangling.ppm
check "dangling link reason" grep -q 'cannot write dangling.ppm: No such file or directory' err
check "dangling link kept" test -L dangling.ppm
check "nothing written through it" test ! -e nowhere.ppm
ln -s loop-b.ppm loop-a.ppm
ln -s loop-a.ppm loop-b.ppm
check "link loop refused" status 1 "${example[@]}" -o loop-a.ppm
check "link loop reason" grep -q 'cannot write loop-a.ppm: Too many levels of symbolic links' err
check "link loop kept" test -L loop-a.ppm
# Names up to the file system's limit, which leaves no room for a temporary suffix.
long=$(printf 'n%.0s' $(seq 251)).ppm
check "longest name" status 0 "${example[@]}" -o "$long"
check "longest name written" cmp -s "$long" file.ppm
check "longest name replaced" status 0 "${example[@]}" -o "$long"
check "no temporary file left by long names" test "$(ls -a | grep -c tmp)" = 0
# A signal during the write removes the temporary file and still ends the process.
for signal in TERM HUP; do
    "$tool" --scene "$scenes/default/scene.txt" --size 3000x2000 -o signalled.png 2>/dev/null &
    pid=$!
    for _ in $(seq 6000); do
        ls | grep -q 'signalled.png.tmp' && break
        sleep 0.01
    done
    kill -"$signal" "$pid"
    wait "$pid"
    code=$?
    check "SIG$signal ends the process by the signal" test "$code" -gt 128
    check "SIG$signal leaves no temporary file" test "$(ls | grep -c signalled)" = 0
done
# Every signal that would end the process, arriving anywhere in a run that
# makes, writes and renames small numbered frames over and over (as a file is
# made, written or renamed): the process ends by that signal, 128 + its number,
# and leaves no temporary file. Each run starts with the signal's default
# action, which a background job's SIGINT and SIGQUIT would not have; the
# signals that dump core leave no core file.
ulimit -c 0
ends_by_signal_leaving_nothing() {  # SIGNAL RUNS
    local signal=$1 expected pid code frame run
    expected=$((128 + $(kill -l "$signal")))
    for run in $(seq "$2"); do
        rm -rf run
        mkdir run
        env --default-signal="$signal" "$tool" --scene "$scenes/example/scene.txt" --size 8x8 \
            --threads 2 --frames 1000000 -o 'run/f%07d.ppm' >/dev/null 2>&1 &
        pid=$!
        # After a different number of frames each time.
        frame=$(printf 'run/f%07d.ppm' $((1 + run * 7 % 16)))
        for _ in $(seq 3000); do
            [ -e "$frame" ] && break
            sleep 0.01
        done
        kill -"$signal" "$pid"
        wait "$pid" 2>/dev/null
        code=$?
        [ "$code" = "$expected" ] || { echo "  run $run: exit $code, expected $expected"; return 1; }
        ! ls run | grep tmp || { echo "  left behind by run $run"; return 1; }
    done
    rm -rf run
}
for signal in HUP INT QUIT USR1 USR2 ALRM TERM XCPU PIPE; do
    check "SIG$signal amid numbered frames ends the process and leaves nothing" \
        ends_by_signal_leaving_nothing "$signal" 12
done
# The writers need a few thousand pixels' worth of memory beside the image,
# whatever its width: 32 MB of pixels fit in 90 MB of address space, where rows
# of the image's width beside it would need 72 MB more. (The sanitizers reserve
# more address space than that.)
if ! ldd "$tool" 2>/dev/null | grep -q libasan; then
    check "widest image in bounded memory" status 0 \
        bash -c 'ulimit -v 90000; exec "$@"' _ "$tool" --scene "$scenes/default/scene.txt" \
        --size 8000000x1 --threads 2 -o widest.png
    check "widest image written" test -s widest.png
    check "no temporary file left by the widest image" test "$(ls | grep -c 'widest.png.tmp')" = 0
    rm -f widest.png
fi
check "png wider than a million" status 0 "${example[@]}" --size 1000001x1 -o wide.png
check "wide png written" test -s wide.png

# Frames: three spheres move between frames; --frames 0 checks and writes nothing.
default=("$tool" --scene "$scenes/default/scene.txt" --size 64x48)
check "frames 1" status 0 "${default[@]}" -o f1.ppm
check "frames 3" status 0 "${default[@]}" --frames 3 -o f3.ppm
check "spheres moved" bash -c '! cmp -s f1.ppm f3.ppm'
check "frames 0" status 0 "${default[@]}" --frames 0 -o f0.ppm
check "frames 0 writes nothing" test ! -e f0.ppm
mkdir frames
check "numbered frames" status 0 "${default[@]}" --frames 3 -o frames/f%04d.ppm
check "every frame written" test "$(ls frames)" = "$(printf 'f0001.ppm\nf0002.ppm\nf0003.ppm')"
check "last numbered frame is the last frame" cmp -s frames/f0003.ppm f3.ppm
check "first numbered frame is the first" cmp -s frames/f0001.ppm f1.ppm
check "percent signs" status 0 "${default[@]}" -o '100%%.ppm'
check "percent sign name" test -e 100%.ppm
# Every frame to standard output: P6 images one after the other, as video
# encoders read from a pipe. The stream is cut at each header's own size, and
# each frame must equal a render of that many frames.
split_frames() {  # split_frames STREAM PREFIX: writes PREFIX1.ppm ...; prints the count
    local size offset=0 count=0 magic width height maxval length
    size=$(stat -c %s "$1")
    while [ "$offset" -lt "$size" ]; do
        { read -r magic; read -r width height; read -r maxval; } < <(tail -c +$((offset + 1)) "$1" | head -c 40)
        [ "$magic" = P6 ] && [ "$maxval" = 255 ] || return 1
        [[ "$width" =~ ^[0-9]+$ && "$height" =~ ^[0-9]+$ ]] || return 1
        length=$((${#magic} + ${#width} + ${#height} + ${#maxval} + 4 + width * height * 3))
        count=$((count + 1))
        tail -c +$((offset + 1)) "$1" | head -c "$length" >"$2$count.ppm"
        offset=$((offset + length))
    done
    [ "$offset" = "$size" ] && echo "$count"
}
check "every frame to standard output" status 0 "${default[@]}" --frames 4 --every-frame -o -
mv out stream.ppm
check "nothing else on standard error" quiet_err
check "four frames in the stream" test "$(split_frames stream.ppm streamed)" = 4
for frame in 1 2 3 4; do
    "${default[@]}" --frames "$frame" -o "single$frame.ppm"
    check "streamed frame $frame equals a render of $frame frames" cmp -s "streamed$frame.ppm" "single$frame.ppm"
done
check "streamed frames differ" bash -c '! cmp -s streamed1.ppm streamed4.ppm'
check "timings beside the stream go to standard error" status 0 "${default[@]}" --frames 2 --every-frame --bench -o -
check "the stream with timings" cmp -s out <(cat streamed1.ppm streamed2.ppm)
check "timings on standard error" test "$(grep -c '^frame ' err)" = 2
check "every frame with a frame number" status 0 "${default[@]}" --frames 3 --every-frame -o 'frames/e%d.ppm'
check "every frame with a frame number, the same files" cmp -s frames/e3.ppm frames/f0003.ppm
check "a stream to a full disk" status 1 bash -c '"$@" >/dev/full' _ "${default[@]}" --frames 2 --every-frame -o -
check "a stream to a full disk reason" grep -q 'cannot write -: No space left on device' err
# A stream whose reader has gone: SIGPIPE ends the process, as it ends a
# filter; started with SIGPIPE ignored, it fails once, with that cause.
"$tool" "$scenes/example" --frames 100 --every-frame -o - 2>err | head -c 2000000 >/dev/null
check "a stream to a reader that has gone ends by SIGPIPE" test "${PIPESTATUS[0]}" = 141
check "a stream to a reader that has gone says nothing" test ! -s err
env --ignore-signal=PIPE "$tool" "$scenes/example" --frames 100 --every-frame -o - 2>err |
    head -c 2000000 >/dev/null
check "a stream to a reader that has gone, SIGPIPE ignored" test "${PIPESTATUS[0]}" = 1
check "a stream to a reader that has gone, one line with the cause" \
    cmp -s err <(printf 'orbshade-render: cannot write -: Broken pipe\n')
# The loader's message to a standard output that is closed: the cause of that
# write is the one said (before, the flush at the end, with nothing left to
# write, said "Input/output error").
check "a failed load to a closed standard output" status 1 bash -c '"$@" >&-' _ \
    "$tool" --scene missing.txt -o never.ppm
check "names the cause" grep -qx 'orbshade-render: cannot write standard output: Bad file descriptor' err
check "bench" status 0 "${default[@]}" --frames 3 --bench -o b.ppm
check "bench summary" grep -q 'median' out
check "bench frames" test "$(grep -c '^frame ' out)" = 3
# The checksum and the rays of the last frame: the same at every level and
# thread count, and, the bytes being the same on every machine, this value.
view=(--scene "$scenes/default/scene.txt" --size 96x72 --origin 130,220 --frames 3 --bench
      -o /dev/null)
for level in literal sse2 avx2; do
    "$tool" --simd $level --frames 0 --scene "$scenes/example/scene.txt" >/dev/null 2>&1 || continue
    for threads in 1 5; do
        check "bench checksum at $level, $threads threads" status 0 "$tool" "${view[@]}" \
            --simd $level --threads $threads
        check "bench checksum at $level, $threads threads is the one" \
            grep -q 'checksum 6a834811bc24ca5d$' out
        check "bench rays at $level, $threads threads" \
            grep -q '^rays 128829 in the last frame (27648 primary, 33755 mirror, 67426 shadow) ' out
    done
done

# Progress: on a terminal, once a run has taken a second; never into a pipe or
# a file. The runs are long ones cut short after three seconds, so that they
# outlast the first second however fast the machine (or slow the sanitizers).
long=(timeout 3 "$tool" --scene "$scenes/default/scene.txt" --size 64x48 --frames 1000000 -o /dev/null)
if command -v script >/dev/null; then
    check "progress on a terminal" bash -c \
        "script -qec '${long[*]}' /dev/null | tr '\r' '\n' | grep -q '^frame [0-9]*/1000000, about [0-9]* s left'"
fi
check "no progress elsewhere" status 124 "${long[@]}"
check "nothing on standard error" quiet_err

# What the README tells scene writers, shown by renders.
pixel_bytes() { tail -c 3 "$1" | od -An -tu1 | tr -s ' ' | sed 's/^ //'; }
for case in "1 208" "0.25 129" "2 239"; do
    set -- $case
    printf 'Scene{Version.Major=1;Version.Minor=1;Image.Width=1;Image.Height=1;NumberOfMaterials=1;
NumberOfLights=1;NumberOfPlanes=1;}Material0{Diffuse=1;}Plane0{Center=0,0,0;Normal=0,0,-1;}
Light0{Position=0.5,0.5,-100000000;Intensity=%s;}' "$1" >exposure.txt
    "$tool" --scene exposure.txt -o exposure.ppm
    check "a white wall lit head-on by Intensity $1 shows $2" test "$(pixel_bytes exposure.ppm)" = "$2 $2 $2"
done
printf 'Scene{Version.Major=1;Version.Minor=1;Image.Width=4;Image.Height=4;NumberOfMaterials=1;
NumberOfLights=1;NumberOfPlanes=1;}Material0{Diffuse=1;}Plane0{Center=0,2,0;Normal=0,-1,0;}
Light0{Position=2,-100,-100;Intensity=1;}' >flat-floor.txt
"$tool" --scene flat-floor.txt -o flat-floor.ppm
check "a floor facing straight up is never seen" cmp -s <(tail -c 48 flat-floor.ppm) <(head -c 48 /dev/zero)
# A larger size shows more of the scene: the smaller image is its top-left corner.
"$tool" --scene "$scenes/still-life/scene.txt" --size 64x48 -o small.ppm
"$tool" --scene "$scenes/still-life/scene.txt" --size 128x96 -o large.ppm
corner_matches() {
    local y
    for y in $(seq 0 47); do
        cmp -s <(tail -c +$((14 + y * 64 * 3)) small.ppm | head -c 192) \
            <(tail -c +$((15 + y * 128 * 3)) large.ppm | head -c 192) || return 1
    done
}
check "--size widens the view, it does not scale it" corner_matches

# --check: diagnostics with file and line, the loader's verdict in the status.
cat >doubtful.txt <<'SCENE'
Scene { Version.Major = 1; Version.Minor = 1; NumberOfMaterials = 1;
        NumberOfSpheres = 1; NumberOfLights = 1; }
Material0 { Diffuse = 1, 0.5; }
Sphere0 { Center = 1, 2, 3; Radius = 100; }
Light0 { Position = 0, 240; Intensity = 1.0; }
Light1 { }
SCENE
rm -f frame.png
check "check a scene that loads" status 0 "$tool" --check --scene doubtful.txt
check "check output" cmp -s err <(printf '%s\n' \
    "doubtful.txt:3: warning: Diffuse = 1,0.5 is neither one number nor three; it reads as the gray 1" \
    "doubtful.txt:4: warning: unknown key Radius in Sphere0 is ignored: did you mean Size?" \
    "doubtful.txt:5: warning: Position = 0,240 is not three numbers separated by commas; it reads as 0, 0, 0" \
    "doubtful.txt:6: warning: Light1 is beyond NumberOfLights = 1 and is not read")
check "check renders nothing" test ! -e frame.png
printf 'Scene{Version.Major=1;Version.Minor=1;\nNumberOfSpheres=1\n}\n' >unfinished.txt
check "check a scene that does not load" status 1 "$tool" --check --scene unfinished.txt
check "check names the line" grep -qx "unfinished.txt:3: error: the value of NumberOfSpheres runs into a '}': a ';' is missing after '1'" err
check "check keeps the loader's line" cmp -s out <(printf 'Mal formed Scene file : No Scene section.\n')
check "a failed render names the cause" status 1 "$tool" --scene unfinished.txt
check "the cause" grep -qx "unfinished.txt:3: error: the value of NumberOfSpheres runs into a '}': a ';' is missing after '1'" err

# A render of a scene with warnings points at the check and counts the lines
# that the check prints; a clean check says so.
points_at_check() {  # points_at_check FILE COUNT_WORD: the render's one line on standard error
    local count
    "$tool" --check "$1" 2>check.err >/dev/null
    count=$(wc -l <check.err)
    [ "$count" -gt 0 ] || return 1
    [ "$count" = 1 ] && set -- "$1" warning || set -- "$1" warnings
    "$tool" "$1" --size 8x8 -o pointed.ppm 2>err || return 1
    cmp -s err <(printf '%s: %s %s (orbshade-render --check %s)\n' "$1" "$count" "$2" "$1")
}
check "a render of a doubtful scene points at the check" points_at_check doubtful.txt
check "so does a render of a scene of one warning" points_at_check escape.txt
check "one warning" grep -q '^escape.txt: 1 warning (' err
check "the check of a doubtful scene finds problems" bash -c '! "$@" 2>/dev/null | grep -q "no problems found"' _ "$tool" --check doubtful.txt
# A small scene that holds nothing doubtful: a lit sphere before a wall.
cat >clean.txt <<'SCENE'
Scene { Version.Major = 1; Version.Minor = 1; Image.Width = 64; Image.Height = 48;
        NumberOfMaterials = 2; NumberOfSpheres = 1; NumberOfLights = 1; NumberOfPlanes = 1; }
Material0 { Diffuse = 0.8, 0.3, 0.2; Reflection = 0.3; Specular = 1; Power = 40; }
Material1 { Diffuse = 0.6; }
Sphere0 { Center = 32, 24, 0; Size = 16; Material.Id = 0; }
Light0 { Position = -100, -100, -300; Intensity = 1.5; }
Plane0 { Normal = 0, 0, -1; Center = 0, 0, 100; Material.Id = 1; }
SCENE
# Notes only inform: the default scene's floor and its three moving spheres
# are printed as notes, and a render of it says nothing.
check "check a scene of notes" status 0 "$tool" --check "$scenes/default"
check "its notes" bash -c '[ "$(grep -c ": note: " err)" = 2 ] && ! grep -qv ": note: " err'
check "and no problems" grep -qx "$scenes/default/scene.txt: no problems found" out
check "a render of it says nothing" bash -c '"$@" 2>err >/dev/null && [ ! -s err ]' _ \
    "$tool" "$scenes/default" --size 8x8 -o notes.ppm
check "check a clean scene" status 0 "$tool" --check clean.txt
check "no problems found" cmp -s out <(printf 'clean.txt: no problems found\n')
check "nothing on standard error from a clean check" test ! -s err
check "render of a clean scene says nothing" status 0 "$tool" clean.txt -o clean.ppm
check "nothing on standard error from a clean render" test ! -s err
check "a folder's clean check names its scene.txt" status 0 "$tool" --check "$scenes/example"
check "a folder's scene.txt named" grep -q "^$scenes/example/scene.txt: no problems found\$\|^$" out

# Names from the command line reach the terminal escaped as scene text does: a
# C0 control (ESC), a raw C1 byte (0x9B, a CSI to an 8-bit terminal) and a C1
# control in UTF-8 (U+009B) as \xNN, other UTF-8 as it is.
odd=$'odd\033[31m\x9b\xc2\x9b.txt'
shown='odd\x1b[31m\x9b\xc2\x9b.txt'
no_control_bytes() { ! LC_ALL=C grep -q $'[\033\x9b]' "$1"; }
cp escape.txt "$odd"
check "render of an oddly named scene" status 0 "$tool" "$odd" --size 8x8 -o pointed.ppm
check "the pointer at the check names it escaped" \
    cmp -s err <(printf '%s: 1 warning (orbshade-render --check %s)\n' "$shown" "$shown")
check "check of an oddly named scene" status 0 "$tool" --check "$odd"
check "its diagnostic names it escaped" grep -qF "$shown:2: warning: section 'Mat\x1b[31merial0'" err
check "no control byte in the diagnostic" no_control_bytes err
check "explain of an oddly named scene" status 0 "$tool" "$odd" --explain 1,1
check "the explanation names it escaped" test "$(head -n 1 out)" = "$shown, frame 1"
cp clean.txt "$odd"
check "clean check of an oddly named scene" status 0 "$tool" --check "$odd"
check "no problems found, escaped" cmp -s out <(printf '%s: no problems found\n' "$shown")
check "a missing oddly named scene" status 1 "$tool" $'gone\033\x9b.txt'
check "cannot open names it escaped" grep -qxF 'orbshade-render: cannot open gone\x1b\x9b.txt: No such file or directory' err
check "an oddly named image that cannot be written" status 1 "$tool" "$odd" -o $'no\033\x9b/x.ppm'
check "cannot write names it escaped" grep -qxF 'orbshade-render: cannot write no\x1b\x9b/x.ppm: No such file or directory' err
check "an oddly named image of an unknown format" status 2 "$tool" "$odd" -o $'x\033\x9b.jpg'
check "the refusal names it escaped" grep -qF -- '-o x\x1b\x9b.jpg: unknown image format ".jpg"' err
check "no control byte in the refusal" no_control_bytes err
rm -f "$odd"
utf8=$'Gr\xc3\xb6\xc3\x9fe \xf0\x9f\x98\x80.txt'
cp escape.txt "$utf8"
check "render of a scene named in UTF-8" status 0 "$tool" "$utf8" --size 8x8 -o pointed.ppm
check "the pointer names it as it is" \
    cmp -s err <(printf '%s: 1 warning (orbshade-render --check %s)\n' "$utf8" "$utf8")
rm -f "$utf8"

# A scene on a pipe as /dev/stdin (`generate | orbshade-render --scene
# /dev/stdin`) is read once: the load, the cause of a failed one, the check
# and the pointer at it all see the same bytes, which a pipe gives only once.
on_pipe() {  # on_pipe FILE ARGS...: the tool with FILE's bytes on a pipe as its scene
    local file=$1
    shift
    cat "$file" | "$tool" --scene /dev/stdin "$@"
}
check "a clean scene on a pipe" status 0 on_pipe clean.txt -o piped.ppm
check "a clean scene on a pipe, the same image" cmp -s piped.ppm clean.ppm
check "a clean scene on a pipe, nothing on standard error" test ! -s err
check "a clean scene redirected to /dev/stdin" status 0 bash -c '"$@" <clean.txt' _ \
    "$tool" --scene /dev/stdin -o redirected.ppm
check "a clean scene redirected, the same image" cmp -s redirected.ppm clean.ppm
check "check of a clean scene on a pipe" status 0 on_pipe clean.txt --check
check "check of a clean scene on a pipe, the verdict" cmp -s out <(printf '/dev/stdin: no problems found\n')
check "a doubtful scene on a pipe" status 0 on_pipe doubtful.txt --size 8x8 -o piped.ppm
check "a doubtful scene on a pipe points at the check" \
    cmp -s err <(printf '/dev/stdin: 4 warnings (orbshade-render --check /dev/stdin)\n')
cause="/dev/stdin:3: error: the value of NumberOfSpheres runs into a '}': a ';' is missing after '1'"
for args in "-o none.ppm" "--check"; do
    # shellcheck disable=SC2086
    check "a broken scene on a pipe, $args" status 1 on_pipe unfinished.txt $args
    check "a broken scene on a pipe, $args: the loader's line" \
        cmp -s out <(printf 'Mal formed Scene file : No Scene section.\n')
    check "a broken scene on a pipe, $args: the cause" cmp -s err <(printf '%s\n' "$cause")
done

# --explain: every step of the pixel's samples, and its bytes, which are the
# image's at any tracing level. The cases include a shadowed pixel, mirrors,
# moved spheres, a smaller size and the corners.
pixel_at() {  # pixel_at PPM X Y: the pixel's bytes as "R G B"
    local width
    width=$(head -c 20 "$1" | sed -n 2p | cut -d' ' -f1)
    tail -c +$(($(head -n 3 "$1" | wc -c) + 1 + ($3 * width + $2) * 3)) "$1" | head -c 3 |
        od -An -tu1 | tr -s ' ' | sed 's/^ //; s/ $//'
}
explained() {  # explained SCENE X,Y ARGS... : the explanation's bytes equal the image's
    local scene=$1 pixel=$2
    shift 2
    "$tool" "$scenes/$scene" --explain "$pixel" "$@" >explained.txt || return 1
    "$tool" "$scenes/$scene" -o explained.ppm "$@" || return 1
    [ "$(sed -n 's/^bytes \([0-9]* [0-9]* [0-9]*\) .*/\1/p' explained.txt)" = \
      "$(pixel_at explained.ppm "${pixel%,*}" "${pixel#*,}")" ] || return 1
    [ "$(grep -c '^sample ' explained.txt)" = 4 ] || return 1
    [ "$(head -n 1 explained.txt)" = "$scenes/$scene/scene.txt, frame ${frames:-1}" ]
}
frames=3 check "explain a moved sphere" explained default 180,270 --frames 3
check "explain a shadowed wall" explained default 300,400
check "the shadow is named" grep -q 'Light0: in front, distance [0-9.e+-]*, direction (.*): shadowed by Sphere0' explained.txt
check "explain a mirror" explained default 480,350
check "the mirrored ray meets something" bash -c "grep -A1 '^  level 1:' explained.txt | grep -q '^    hit \\(Sphere\\|Plane\\)'"
check "explain ten levels of mirrors" explained mirror-box 320,240
check "ten levels" test "$(grep -c '^  level 9:' explained.txt)" = 4
check "the tenth level ends the trace" grep -q 'reflection weight 1: the trace ends after 10 levels' explained.txt
check "explain the mirror floor" explained still-life 300,450
check "explain the example" explained example 250,240
check "explain many spheres" explained many-spheres 200,100
check "explain a corner at a smaller size" explained default 63,47 --size 64x48
check "explain the first pixel" explained default 0,0 --simd literal
check "explain the last pixel" explained still-life 639,479 --simd sse2
check "explain a pixel of an image too large to render" status 0 "$tool" "$scenes/default" \
    --size 100000x100000 --explain 99999,99999
check "the far corner is explained" grep -q '^bytes ' out
for pixel in 300,400 480,350; do
    "$tool" "$scenes/default" --explain "$pixel" >steps.txt
    check "explain $pixel names hits, points, normals, materials and terms" \
        bash -c 'grep -q "^    hit \(Sphere\|Plane\)[0-9]* at distance [0-9.]*$" steps.txt &&
                 grep -q "^      point (.*, .*, .*)$" steps.txt &&
                 grep -q "^      normal (.*, .*, .*)$" steps.txt &&
                 grep -q "^      Material[0-9]*: diffuse (.*), specular (.*), power .*, reflection .*$" steps.txt &&
                 grep -q "^      Lambert .* adds (.*)$" steps.txt &&
                 grep -q "^      Blinn-Phong .* ^ .* = .* adds (.*)$" steps.txt &&
                 grep -q "^    reflection weight " steps.txt &&
                 grep -q "^  color (.*), exposed (.*)$" steps.txt &&
                 grep -q "^exposure sums (.*)$" steps.txt'
done

report

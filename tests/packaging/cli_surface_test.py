#!/usr/bin/env python3
"""Every long option that `trelvo-cli --help` names is in the manual pages and
is completed by the bash completion: after the command whose usage line
names it, or (named elsewhere in the help) after one of the commands or none.
The completion also offers the right files: first pieces and folders to
join and verify, any file to split, each once; folders alone after --to and
--volume, sizes after --size, in the --opt=VALUE form too.

Usage: cli_surface_test.py TRELVO_CLI COMPLETION_SCRIPT MANUAL_PAGE...
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile

# An option as it stands in text: not part of a longer word. The help may
# show the form of any option with a placeholder name.
LONG_OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")
PLACEHOLDERS = {"--opt", "--option"}
COMMANDS = ("split", "join", "verify")


# bash-completion's helpers, which the completion is built on, as an
# interactive shell has them loaded.
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def complete(script, line, cwd=None):
    """What the completion offers at the end of the command line `line`, with
    the words bash gives it: split at blanks and, as COMP_WORDBREAKS does, at
    '=' (`--to=x` is the three words `--to`, `=`, `x`). A list: a name offered
    twice is there twice."""
    words = []
    for blank_separated in line.split(" "):
        before, equals, after = blank_separated.partition("=")
        words += [before, equals, after] if equals else [before]
    if not os.path.isfile(BASH_COMPLETION):
        raise AssertionError(f"{BASH_COMPLETION} is missing (the bash-completion package)")
    program = f"""
source {BASH_COMPLETION}
source {shlex.quote(script)}
function=$(complete -p trelvo-cli | sed -n 's/.*-F \\([^ ]*\\) .*/\\1/p')
[[ -n $function ]] || {{ echo 'trelvo-cli has no completion function' >&2; exit 3; }}
COMP_WORDS=({' '.join(shlex.quote(w) for w in words)})
COMP_CWORD={len(words) - 1}
COMP_LINE={shlex.quote(line)}
COMP_POINT=${{#COMP_LINE}}
"$function" trelvo-cli {shlex.quote(words[-1])} {shlex.quote(words[-2] if len(words) > 1 else '')}
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", program], cwd=cwd,
                            capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise AssertionError(f"completing {line!r}: {result.stderr}")
    return [offered for offered in result.stdout.splitlines() if offered]


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    cli, script, *manuals = (os.path.abspath(a) for a in sys.argv[1:])
    help_text = subprocess.run([cli, "--help"], capture_output=True, text=True, timeout=30,
                               check=True).stdout
    failures = []

    named = set(LONG_OPTION.findall(help_text)) - PLACEHOLDERS
    if not {"--help", "--version"} <= named:
        failures.append(f"the help names too few options to check: {sorted(named)}")

    for manual in manuals:
        with open(manual, encoding="utf-8") as f:
            in_manual = set(LONG_OPTION.findall(f.read().replace("\\-", "-")))
        for option in sorted(named - in_manual):
            failures.append(f"{manual} does not describe {option}")

    offered = {command: set(complete(script, f"trelvo-cli {command} --")) for command in COMMANDS}
    offered[None] = set(complete(script, "trelvo-cli --"))
    # The options of each usage line, after its command.
    for line in help_text.splitlines():
        usage = re.match(r"\s*trelvo-cli\s+(\w+)\b(.*)", line)
        if usage and usage.group(1) in COMMANDS:
            for option in sorted(set(LONG_OPTION.findall(usage.group(2))) - PLACEHOLDERS):
                if option not in offered[usage.group(1)]:
                    failures.append(f"'trelvo-cli {usage.group(1)} --<Tab>' does not offer {option}")
    anywhere = set().union(*offered.values())
    for option in sorted(named - anywhere):
        failures.append(f"no completion offers {option}")

    # Files: the first piece and folders for join and verify, anything to
    # split, folders alone where a folder is asked for, nothing where a value
    # is; each name once.
    with tempfile.TemporaryDirectory(prefix="trelvo-completion-") as tmp:
        for name in ("film.mkv", "film.mkv.001", "film.mkv.002", "my film.001", "disc/part.001"):
            os.makedirs(os.path.dirname(os.path.join(tmp, name)), exist_ok=True)
            open(os.path.join(tmp, name), "wb").close()
        os.mkdir(os.path.join(tmp, "disc", "inner"))
        sizes = {"64K", "1M", "100M", "700MB", "1G", "4G", "fat32"}
        cases = [
            ("trelvo-cli s", {"split"}),
            ("trelvo-cli join ", {"film.mkv.001", "my film.001", "disc"}),
            ("trelvo-cli join disc/", {"disc/part.001", "disc/inner"}),
            ("trelvo-cli verify f", {"film.mkv.001"}),
            ("trelvo-cli split ", {"film.mkv", "film.mkv.001", "film.mkv.002", "my film.001", "disc"}),
            ("trelvo-cli split film", {"film.mkv", "film.mkv.001", "film.mkv.002"}),
            ("trelvo-cli join --files film.mkv.00", {"film.mkv.001", "film.mkv.002"}),
            ("trelvo-cli split film.mkv --to ", {"disc"}),
            ("trelvo-cli split film.mkv --to=", {"disc"}),
            ("trelvo-cli split film.mkv --to=disc/", {"disc/inner"}),
            ("trelvo-cli join film.mkv.001 --to=", {"disc", "-"}),
            ("trelvo-cli split film.mkv --volume=", {"disc"}),
            ("trelvo-cli split film.mkv --size ", sizes),
            ("trelvo-cli split film.mkv --size=", sizes),
            ("trelvo-cli split film.mkv --size=1", {"1M", "100M", "1G"}),
            ("trelvo-cli split - --name=", set()),
            ("trelvo-cli split film.mkv --batch=", set()),
            ("trelvo-cli split --he", {"--help"}),
            ("trelvo-cli join film.mkv.001 --he", {"--help"}),
            ("trelvo-cli verify -", {"-q", "--quiet", "-h", "--help", "--"}),
        ]
        for line, expected in cases:
            got = complete(script, line, cwd=tmp)
            if sorted(got) != sorted(expected):
                failures.append(f"completing {line!r} offers {sorted(got)}, not {sorted(expected)}")

    for failure in dict.fromkeys(failures):
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

# Sourced by the tests that run git: a fresh repository in "$work/repo",
# made the current folder, with git's settings of this machine and user
# kept out and images diffed by the zelt driver. Without git the test is
# skipped (exit code 77).
command -v git >/dev/null 2>&1 || { echo "skipped: no git"; exit 77; }
rm -rf "$work" && mkdir -p "$work/repo" && cd "$work/repo" || exit 1
export HOME="$work" GIT_CONFIG_NOSYSTEM=1 GIT_PAGER=cat PAGER=cat
unset GIT_DIR GIT_WORK_TREE GIT_EXTERNAL_DIFF
git init -q . && git config user.name tester && git config user.email tester@example.invalid || exit 1
echo '*.img diff=zelt' >.gitattributes

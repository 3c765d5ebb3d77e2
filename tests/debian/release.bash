# The upstream release: quelm-VERSION.tar.gz, made from a git checkout by
#   git archive --prefix=quelm-VERSION/ -o ../quelm-VERSION.tar.gz HEAD ':(exclude)debian'
# It holds what git tracks, so no build folder (all ignored) ever gets in,
# and not debian/, which Debian's source package adds to it. Its members
# carry the commit's time, root's user and git's modes, so one commit gives
# the same bytes wherever and by whomever it is made.

# release_tarball TREE: TREE, a copy of the tree without its history, made a
# checkout of one commit by a fixed author, dated as the changelog's entry,
# then released by the command above; prints the tarball's path.
release_tarball() {
    local tree=$1 version date
    version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -SVersion)
    version=${version%-*}
    date="@$(dpkg-parsechangelog -l "$tree/debian/changelog" -STimestamp) +0000"
    (
        cd "$tree" &&
            export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null \
                GIT_AUTHOR_NAME=quelm GIT_AUTHOR_EMAIL=maintainers@quelm.invalid \
                GIT_COMMITTER_NAME=quelm GIT_COMMITTER_EMAIL=maintainers@quelm.invalid \
                GIT_AUTHOR_DATE="$date" GIT_COMMITTER_DATE="$date" &&
            git init -q &&
            git add -A &&
            git commit -q -m "quelm $version" &&
            git archive --prefix="quelm-$version/" -o "../quelm-$version.tar.gz" HEAD ':(exclude)debian'
    ) >&2 || return 1
    echo "$(dirname "$tree")/quelm-$version.tar.gz"
}

# with_build_folder SOURCE TREE: a copy of SOURCE in TREE, as a developer's
# tree is, with a stale build folder in it
with_build_folder() {
    copy_tree "$1" "$2" && mkdir -p "$2/build/native" && echo stale >"$2/build/native/CMakeCache.txt"
}

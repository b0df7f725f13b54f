# Sourced by every build script: how many jobs a build and ctest run at once.
# PLUMLETS_JOBS=N overrides the default, every core (nproc).
PLUMLETS_JOBS="${PLUMLETS_JOBS:-$(nproc)}"
if ! [[ "$PLUMLETS_JOBS" =~ ^[1-9][0-9]*$ ]]; then
  echo "PLUMLETS_JOBS must be a number of jobs, not \"$PLUMLETS_JOBS\"" >&2
  exit 2
fi
export PLUMLETS_JOBS

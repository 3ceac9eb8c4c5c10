"""Progress, cancelling and threads: the callback sees one fraction of the whole run that never
moves back; only False cancels; an exception it raises ends the run; and threads reduce at once."""
import sys
import threading

import numpy as np
import pytest

import vendrix
from conftest import gradient


class Recorder:
    """A progress callback that keeps every fraction and gives its answer at the first call for
    which when(call, fraction) holds (None otherwise); an exception as the answer is raised."""

    def __init__(self, answer=None, when=lambda call, fraction: False):
        self.fractions = []
        self.answer = answer
        self.when = when
        self.answered = None

    def __call__(self, fraction):
        self.fractions.append(fraction)
        if self.answered is None and self.when(len(self.fractions) - 1, fraction):
            self.answered = len(self.fractions) - 1
            if isinstance(self.answer, BaseException):
                raise self.answer
            return self.answer
        return None


RUNS = {
    "one image": lambda sources, **kw: vendrix.reduce(sources["tile.png"].pixels, transparent=0, **kw),
    "one file, refined": lambda sources, **kw: vendrix.reduce(sources["many.png"].path, refine=True, **kw),
    "several files": lambda sources, **kw: vendrix.reduce_many(
        [sources[n].path for n in ("many.png", "tile.pcx", "four.bmp", "gray16.png")], refine=True, **kw
    ),
}


@pytest.mark.parametrize("run", RUNS)
def test_progress_goes_from_0_to_1_and_never_back(run, sources):
    recorder = Recorder()
    RUNS[run](sources, progress=recorder)
    fractions = recorder.fractions
    assert fractions[0] == 0.0 and fractions[-1] == 1.0
    assert all(a < b for a, b in zip(fractions, fractions[1:])), fractions
    assert len(fractions) > 3


@pytest.mark.parametrize("answer", [None, True, 0, "", [], 0.0, np.False_])
def test_only_false_cancels(answer, sources):
    expected = vendrix.reduce(sources["many.png"].path)
    result = vendrix.reduce(sources["many.png"].path, progress=lambda fraction: answer)
    np.testing.assert_array_equal(result.indices, expected.indices)


# When to cancel: the first two calls, halfway, and at the end, once the work is done.
CANCEL_AT = {
    "first": lambda call, fraction: call == 0,
    "second": lambda call, fraction: call == 1,
    "halfway": lambda call, fraction: fraction >= 0.5,
    "end": lambda call, fraction: fraction == 1.0,
}


@pytest.mark.parametrize("run", RUNS)
@pytest.mark.parametrize("at_call", CANCEL_AT)
def test_false_cancels_at_any_call(run, at_call, sources):
    recorder = Recorder(False, CANCEL_AT[at_call])
    with pytest.raises(vendrix.Cancelled):
        RUNS[run](sources, progress=recorder)
    # Nothing is asked once cancelled.
    assert recorder.answered == len(recorder.fractions) - 1
    # The next run is whole.
    again = Recorder()
    RUNS[run](sources, progress=again)
    assert again.fractions[-1] == 1.0


class Stop(Exception):
    pass


@pytest.mark.parametrize("raised", [Stop("the caller's own"), KeyboardInterrupt(), MemoryError()])
@pytest.mark.parametrize("run", RUNS)
def test_an_exception_in_the_callback_ends_the_run_and_propagates(run, raised, sources):
    recorder = Recorder(raised, lambda call, fraction: call == 2)
    with pytest.raises(type(raised)) as caught:
        RUNS[run](sources, progress=recorder)
    assert caught.value is raised
    assert len(recorder.fractions) == 3


def test_a_signal_handler_that_raises_during_the_run_ends_it(sources):
    # The handler runs in the main thread when the monitor looks at the signals; whenever it runs,
    # its exception comes out of reduce (a cancelled run gives no result).
    import signal

    class Interrupted(Exception):
        pass

    def handler(signum, frame):
        raise Interrupted()

    previous = signal.signal(signal.SIGUSR1, handler)
    try:
        started = threading.Event()
        sender = threading.Thread(target=lambda: (started.wait(60), signal.pthread_kill(main, signal.SIGUSR1)))
        main = threading.get_ident()
        sender.start()
        with pytest.raises(Interrupted):
            vendrix.reduce(gradient(256, 256, seed=5), refine=True,
                           progress=lambda fraction: started.set() if fraction > 0 else None)
        sender.join()
    finally:
        signal.signal(signal.SIGUSR1, previous)


def test_two_threads_reduce_two_images_at_once(sources):
    jobs = [
        (sources["tile.png"].pixels, {"transparent": 0, "refine": True}),
        (sources["many.png"].path, {"fixed": "0-15", "palette": [(k, k, k) for k in range(16)]}),
    ]
    alone = [vendrix.reduce(image, **keywords) for image, keywords in jobs]
    together = [None, None]
    both_running = threading.Barrier(2, timeout=60)

    def reduce(k):
        image, keywords = jobs[k]
        waited = []

        def progress(fraction):
            # Each run waits, once it has begun, until the other one has begun too.
            if not waited:
                waited.append(both_running.wait())

        together[k] = vendrix.reduce(image, progress=progress, **keywords)

    threads = [threading.Thread(target=reduce, args=(k,)) for k in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for single, concurrent in zip(alone, together):
        np.testing.assert_array_equal(concurrent.indices, single.indices)
        np.testing.assert_array_equal(concurrent.palette, single.palette)


def test_the_reduction_lets_other_threads_run_python():
    # With a switch interval far longer than the run, a thread that held the GIL through the
    # reduction would keep the main thread from running until the reduction ended. The main thread
    # sets the flag as soon as the reduction has begun counting colors; the reduction, without the
    # GIL, goes on meanwhile, and its later reports see the flag.
    image = gradient(256, 256, seed=9)
    seen = []
    counting = threading.Event()
    flag = []

    def progress(fraction):
        if 0.2 <= fraction < 0.85:
            counting.set()
            seen.append(bool(flag))

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        worker = threading.Thread(target=lambda: vendrix.reduce(image, refine=True, progress=progress))
        worker.start()
        counting.wait(60)
        flag.append(True)
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert any(seen), seen

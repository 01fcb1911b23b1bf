"""The Python client against the real game: commands, awaited trace lines, and a failed
expectation raised as an exception that names the caller's line and the game's message.
Run by CTest as `python.client` (VARNOK_BIN names the built program)."""

import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from varnok_driver import ExpectationFailed, ScriptError, Session  # noqa: E402


def test_boot_reaches_the_menu_and_a_trace_line_is_awaited():
    with Session(seed=3, network="off") as game:
        assert game.await_trace("scene.load MainMenu", 10) == "scene.load MainMenu"
        game.await_trace("scene.start MainMenu")
        game.expect("scene MainMenu")
        assert game.trace()[0] == "0.000 run seed=3 dt=0.016666668 network=off ads=auto"


def test_a_failed_expectation_names_the_callers_line_and_the_games_message():
    with Session(seed=3) as game:
        game.frames(1)
        with pytest.raises(ExpectationFailed) as failed:
            game.expect("scene Nowhere")
        assert failed.value.line == 2
        assert failed.value.command == "expect scene Nowhere"
        assert "the active scene is" in failed.value.message
        assert game.ended()


def test_a_bad_command_is_a_script_error_and_help_prints_the_table():
    with Session(seed=3) as game:
        assert any(line.startswith("await trace") for line in game.send("help await"))
        with pytest.raises(ScriptError) as bad:
            game.send("fly away")
        assert bad.value.status == 2 and bad.value.line == 2
        assert 'unknown command "fly"' in bad.value.message


def test_an_await_that_times_out_fails():
    with Session(seed=3) as game:
        with pytest.raises(ExpectationFailed) as failed:
            game.await_trace("never written", 0.5)
        assert "within 0.5 s" in failed.value.message


def test_prefs_and_fields_read_back():
    with Session(seed=3) as game:
        game.send("pref coin_collect 250")
        assert game.pref("coin_collect") == 250
        assert game.pref("LevelPlayed") is None
        game.wait(1)
        if not any(line.startswith("show field") for line in game.send("help")):
            pytest.skip("this build's driver has no `show field`")
        assert game.field("splashLoading.ads") == "AdsManager"

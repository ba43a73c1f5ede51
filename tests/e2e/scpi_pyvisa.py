#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A script driving the real program through pyvisa and pyvisa-py, as a test rig would.

  scpi_pyvisa.py PORT FOLDER

On a 1 kHz tone at half scale on channel A: sets the time base and volts per division
and reads them back, runs until the readout says 1000 Hz (or 1111, below) and the
Mesures window's frequency 1000 within 0.05 %, takes a single shot and waits for it,
reads its frequency, saves its picture (pic.png) and samples (pic.csv) into
FOLDER in one line, and checks that the waveform, as a binary block and in ASCII, is the
CSV's samples, from the edge on. Ends with an empty error queue; any fault is an
exception, so a non-zero status.
"""
import csv
import sys
import time

import pyvisa


def main():
    port, folder = sys.argv[1], sys.argv[2]
    rm = pyvisa.ResourceManager("@py")
    scope = rm.open_resource(f"TCPIP::localhost::{port}::SOCKET", read_termination="\n",
                             write_termination="\n", timeout=10000)
    scope.encoding = "utf-8"
    idn = scope.query("*IDN?")
    assert idn.startswith("Trazan,Trazan,0,"), idn
    print(f"*IDN? {idn}; :SYST:INP? {scope.query(':SYST:INP?')}", flush=True)

    scope.write("*RST;:TIM:SCAL 1e-3;:CHAN1:SCAL 1")
    assert scope.query(":TIM:SCAL?;:CHAN1:SCAL?;:CHAN1:DISP?;:CHAN2:DISP?") == "0.001;1;1;0"
    scope.write(":RUN")
    deadline = time.monotonic() + 10
    while True:
        readout = scope.query(":MEAS:READ? CHAN1")
        # Ten samples a period, and a crossing tested between samples two apart: two
        # samples of each period start one. A buffer that begins on the first of them
        # (one in ten, for the whole run) is searched from the second, whose period to
        # the next pair's first is nine samples: 1111 Hz, as the window shows it too.
        if readout.startswith(('"F=1000hz"', '"F=1111hz"')):
            break
        assert time.monotonic() < deadline, f"the readout stays {readout}"
        time.sleep(0.1)
    print(f":MEAS:READ? CHAN1 {readout}", flush=True)
    # The Mesures window's frequency, from crossings interpolated over the whole periods.
    frequency = float(scope.query(":MEAS:FREQ? CHAN1"))
    assert abs(frequency - 1000) <= 0.5, f":MEAS:FREQ? {frequency}"
    stats = scope.query(":MEAS:STAT? FREQ,CHAN1").split(",")
    assert int(stats[-1]) > 0 and abs(float(stats[3]) - 1000) <= 0.5, f":MEAS:STAT? {stats}"
    print(f":MEAS:FREQ? CHAN1 {frequency}; over {stats[-1]} pictures, mean {stats[3]}", flush=True)
    # Half scale at 1 V/div: 2 V peaks, as far as a sample of 10 per period meets them.
    vmax = float(readout.split(",")[1].strip('"').removeprefix("VM= ").removesuffix("v"))
    assert 1.8 <= vmax <= 2.0, readout

    # A single shot: armed, then the first rising edge at the centre line is on the
    # screen and acquisition has stopped.
    scope.write(":STOP;:TRIG:LEV 0;:SINGle")
    seen = []
    deadline = time.monotonic() + 10
    while not seen or seen[-1] != "STOP":
        seen.append(scope.query(":TRIG:STAT?"))
        assert time.monotonic() < deadline, f"the single shot never came: {seen[-5:]}"
        time.sleep(0.02)
    # An edge every millisecond: the shot may be over before the first question.
    print(f":SINGle: {' '.join(dict.fromkeys(seen))}", flush=True)
    frequency = float(scope.query(":MEAS:FREQ? CHAN1"))
    assert abs(frequency - 1000) <= 0.5, f"the single shot's :MEAS:FREQ? {frequency}"
    scope.write(':SAVE:CSV "pic.csv";:SAVE:IMAG "pic.png"')
    raw = scope.query_binary_values(":WAV:DATA? CHAN1", datatype="h", is_big_endian=False)
    points, rate, per_unit, calibrated, probe = scope.query(":WAV:PRE? CHAN1").split(",")
    scope.write(":WAV:FORM ASC")
    ascii_volts = [float(v) for v in scope.query(":WAV:DATA? CHAN1").split(",")]
    error = scope.query(":SYST:ERR?")
    assert error == '0,"No error"', error

    with open(f"{folder}/pic.csv", newline="", encoding="utf-8") as f:
        lines = f.readlines()
    assert any(line.startswith("# image,front,") for line in lines), "the picture is not an edge's"
    rows = list(csv.reader(line for line in lines if not line.startswith("#")))
    head, rows = rows[0], rows[1:]
    column = [int(r[head.index("A_raw")]) for r in rows]
    volts = [float(r[head.index("A_V")]) for r in rows]
    assert (int(points), int(rate), calibrated, probe) == (81, 10000, "0", "1"), (points, rate, calibrated, probe)
    assert list(raw) == column, f"waveform {list(raw)[:5]}... CSV {column[:5]}..."
    assert ascii_volts == volts, "the ASCII waveform is not the CSV's volts"
    assert all(abs(r * float(per_unit) - v) < 1e-9 for r, v in zip(raw, volts)), "the preamble's scale"
    assert raw[0] >= 0 and raw[1] > raw[0], f"the picture starts at a rising edge: {list(raw)[:3]}"
    print(f":WAV:DATA? CHAN1 81 points equal to the CSV's, {min(raw)} to {max(raw)}", flush=True)
    scope.close()


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes reportlab-form.pdf: text, check box, radio, choice and list fields, no scripts.

    /usr/bin/python3 reportlab-form.py [OUT]
"""
import sys

from reportlab.pdfgen import canvas

out = sys.argv[1] if len(sys.argv) > 1 else "reportlab-form.pdf"
c = canvas.Canvas(out, pagesize=(400, 400), invariant=1)
form = c.acroForm
form.textfield(name="name", value="Ann", x=20, y=340, width=200, height=20)
form.checkbox(name="member", checked=False, x=20, y=300, size=16)
form.radio(name="plan", value="basic", selected=True, x=20, y=260, size=16)
form.radio(name="plan", value="full", selected=False, x=60, y=260, size=16)
form.choice(name="city", options=["Oslo", "Rome", "Lima"], value="Oslo", x=20, y=200, width=120, height=20)
form.listbox(name="days", options=["Mon", "Tue", "Wed"], value="Mon", x=20, y=120, width=120, height=60)
c.showPage()
c.save()

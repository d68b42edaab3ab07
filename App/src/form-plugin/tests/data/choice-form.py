#!/usr/bin/python3
"""Writes choice-form.pdf: a combo box of five letters and a list box of the
twelve months that shows five of them at once, no scripts.

    /usr/bin/python3 choice-form.py [OUT]
"""
import sys

from reportlab.pdfgen import canvas

out = sys.argv[1] if len(sys.argv) > 1 else "choice-form.pdf"
c = canvas.Canvas(out, pagesize=(612, 792), invariant=1)
form = c.acroForm
form.choice(name="letter", options=["A", "B", "C", "D", "E"], value="A", x=240, y=450, width=120, height=20,
            fontSize=12)
months = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
          "November", "December"]
form.listbox(name="month", options=months, value="January", x=240, y=300, width=120, height=70, fontSize=12)
c.showPage()
c.save()

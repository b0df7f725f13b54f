# Makes the two-column example of the README (two A5 pages, a running head
# with the page number): /usr/bin/python3 bench/pdf_example.py example.pdf
# (python3-reportlab; DejaVu Serif from fonts-dejavu-core).
import sys
from reportlab.lib.pagesizes import A5
from reportlab.platypus import BaseDocTemplate, Frame, PageTemplate, Paragraph
from reportlab.lib.styles import getSampleStyleSheet
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
pdfmetrics.registerFont(TTFont('DV','/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf'))
pdfmetrics.registerFont(TTFont('DVB','/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf'))
ss=getSampleStyleSheet(); body=ss['BodyText']; body.fontName='DV'; body.fontSize=8; body.leading=10; body.alignment=4
h=ss['Heading3']; h.fontName='DVB'; h.fontSize=9
W,H=A5
def deco(c,doc):
    c.setFont('DV',7); c.drawString(40,H-30,'Notes on Reading'); c.drawRightString(W-40,H-30,str(doc.page))
doc=BaseDocTemplate(sys.argv[1],pagesize=A5,title='Notes on Reading',author='A. Writer',subject='An example in two columns')
cw=(W-80-14)/2
doc.addPageTemplates([PageTemplate('p',[Frame(40,40,cw,230),Frame(40+cw+14,40,cw,230)],onPage=deco)])
text=[("1 Small screens",None),
("A printed page is wider than a phone. Its lines were broken for the paper, and a reader who follows them on a small screen sees every line broken twice: once where the paper ended and once where the screen does.",1),
("Reading text keeps the words of a paragraph together and lets the screen break them.",1),
("2 Columns",None),
("A page in two columns is read down the left column first and then down the right one; a paragraph that reaches the foot of one column goes on at the top of the next, and one that reaches the foot of the page goes on at the top of the next page.",1),
("The lines at the top and the foot of every page, a running head with the title and the page number, belong to the paper and not to the text. They repeat from page to page with the number changing, and reading text leaves them out.",1),
("3 Words cut in two",None),
("A word that did not fit at the end of a line was cut by a hyphen, and its second part begins the next line. Once the lines are joined the word is whole again, but a hyphen that belongs to the word, as in a well-known phrase, stays where it is.",1),
("4 Headings and lists",None),
("A heading is set larger or bolder than the text and stands on a line of its own; a list item starts with a bullet or a number. Both keep their place in reading text, which marks them as it marks those of a web page.",1),
("A converter that keeps the printed lines leaves all of this to the reader, who then reads the paper as it was printed, one short line after another.",1)]
story=[Paragraph(t,h if k is None else body) for t,k in text]
doc.build(story)

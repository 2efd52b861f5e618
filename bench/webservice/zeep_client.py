#!/usr/bin/python3
"""Calls getRoominfo N times with python3-zeep, reading the service from the WSDL, and
prints the seconds the N calls took (after one warm-up call).

usage: zeep_client.py WSDL URL N PAGESIZE
"""
import sys
import time

from zeep import Client

wsdl, url, count, page_size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
client = Client(wsdl)
service = client.create_service("{http://webservice.kvmeeting.korvani.com}kvServiceHttpBinding", url)


def call(i):
    out = service.getRoominfo(loginRoomNo=0, searchName="bench", roomType=None, selectFields=None,
                              pageNo=i, pageSize=page_size, keyCode="KEY")
    assert out.code == "0" and len(out.rooms.RoominfoVO) == page_size


call(0)
start = time.perf_counter()
for i in range(count):
    call(i)
print("%.6f" % (time.perf_counter() - start))

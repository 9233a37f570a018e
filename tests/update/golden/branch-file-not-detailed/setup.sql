insert into ITEMS (ID, NUM, PROD_NAME, DESCR, CID) values (1, 'AB-100', 'ORSENTA', 'Колодка', 4);
insert into ITEMS (ID, NUM, PROD_NAME, DESCR, CID) values (2, 'X-1', 'VELMOTT', 'Фильтр', 3);
insert into ITEMS (ID, NUM, PROD_NAME, DESCR, CID) values (3, 'Y-2', 'KRONWELD', 'Свеча', 3);
insert into ITEMS (ID, NUM, PROD_NAME, DESCR, CID) values (4, 'W-5', 'VELMOTT', 'Прокладка', 3);
insert into GR_DISCOUNTS (ID, DESCR, DISC_VAL) values (1, 'Тормоза', 0.1);
insert into OUR_ITEMS (ID, GR_ID, PRICE, REAL_PRICE, OST, OST_DEP) values (1, 1, 10, 9, '3', '1');
insert into OUR_ITEMS (ID, GR_ID, PRICE, REAL_PRICE, OST, OST_DEP) values (2, 1, 20, 18, '0', '0');
insert into OUR_ITEMS (ID, GR_ID, PRICE, REAL_PRICE, OST, OST_DEP) values (3, 0, 30, 30, '7', '2');
insert into REMS_DEPART (ID, OUR_ITEMS_ID, DEPART_NAME, VAL, ORD) values (1, 1, 'Старый склад', '5', 1);
